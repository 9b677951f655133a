#!/usr/bin/perl
# Member Login under lighttpd with the recording sendmail: sign-up with a
# single-use, expiring link, log in and out, the members' pages behind the
# session, password reset, answers that do not tell whether an account
# exists, login limits, cookie flags, many sign-ups at once, and new
# members added to a mailing list script installed beside it.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQAttack;
use PQBench;
use Time::HiRes ();

my $bench = PQBench->start;
my $url   = $bench->install(
    'login',
    settings => {
        FormMinSeconds       => 0,
        MaxRequestsPerClient => 0,
        MaxMailsPerAddress   => 0,
        MaxLoginsPerClient   => 0
    }
);
my $dir = $bench->data_dir('login');

sub last_mail_to {
    my ($address) = @_;
    my @mails = grep { ( $_->header('To') // q{} ) eq $address } $bench->mails;
    return $mails[-1];
}

sub mail_token {
    my ( $address, $what ) = @_;
    my $mail = last_mail_to($address) or return;
    my ($token) = $mail->body =~ /\?\Q$what\E=([0-9a-f]{32})/;
    return $token;
}

sub guarded_post {
    my ( $to, $page, $fields ) = @_;
    return $bench->post( $to, { pq_token => $bench->token_of("$to$page"), %{$fields} } );
}

sub register {
    my ( $user, $email, %extra ) = @_;
    my $to = delete $extra{to} || $url;
    return guarded_post(
        $to,
        '?register=1',
        {   action => 'register',
            user   => $user,
            email  => $email,
            agree  => 1,
            %extra
        }
    );
}

# Presses the button behind the link of the last welcome mail to $email,
# choosing "<user> password 1" unless told otherwise.
sub activate {
    my ( $email, %opt ) = @_;
    my ($user) = $email =~ /\A([^@]+)/;
    my $password = $opt{password} // "$user password 1";
    return $bench->post_form(
        $opt{to} || $url,
        {   action    => 'confirm',
            token     => $opt{token} // mail_token( $email, 'confirm' ),
            password  => $password,
            password2 => $password
        }
    );
}

sub login {
    my ( $who, $password, $to ) = @_;
    return guarded_post( $to || $url, q{},
        { action => 'login', who => $who, password => $password } );
}

sub cookie_of {
    my ($res)  = @_;
    my ($pair) = ( $res->{headers}{'set-cookie'} // q{} ) =~ /\A([^;]+)/;
    return $pair;
}

sub member {
    my ( $user, $email, $to ) = @_;
    register( $user, $email, to => $to );
    activate( $email, to => $to );
    return;
}

PQBench::write_file( "$dir/members/index.html",
    "<!DOCTYPE html><title>Members</title><p>Club news.</p>\n" );
PQBench::write_file( "$dir/members/minutes/june.txt", "Minutes of June.\n" );
PQBench::write_file( "$dir/members/.hidden.html",     "secret\n" );

subtest 'sign up, activate once, log in, read the members\' pages, log out' => sub {
    my $res = register( 'ann', 'ann@example.org' );
    like $res->{content}, qr/A mail is on its way to <strong>ann\@example\.org/, 'sign-up answered';
    my $mail = last_mail_to('ann@example.org');
    like $mail->body, qr/Welcome to the members area\./, 'the mail carries the admin message';
    my $token = mail_token( 'ann@example.org', 'confirm' );
    is login( 'ann', 'ann password 1' )->{status}, 403, 'no login before the account is active';

    like $bench->get("$url?confirm=$token")->{content}, qr/Activate my account/,
        'the link shows a button (and does not activate on its own)';
    $res = activate( 'ann@example.org', token => $token );
    like $res->{content}, qr/Your account is active/, 'the button activates';
    is activate( 'ann@example.org', token => $token )->{status}, 404, 'the link works once';

    $res = login( 'ann', 'ann password 1' );
    is $res->{status}, 303, 'log in';
    is $res->{headers}{location}, 'http://127.0.0.1:8080/members/',
        'and on to the members\' address';
    my $set = $res->{headers}{'set-cookie'};
    like $set,   qr/\Apq_member=[0-9a-f]{32};/,         'a session id of 128 random bits';
    like $set,   qr/; HttpOnly/,                        'HttpOnly';
    like $set,   qr/; SameSite=Lax/,                    'SameSite=Lax';
    unlike $set, qr/Secure/,                            'not Secure over plain HTTP';
    unlike $res->{headers}{location}, qr/[0-9a-f]{32}/, 'and the session is not in the address';
    my $cookie = cookie_of($res);

    $res = $bench->get( "$url/index.html", Cookie => $cookie );
    is $res->{status}, 200, 'a member reads a members\' page';
    like $res->{content}, qr/Club news/, 'served from the members\' folder';
    my ($bar) = $res->{content} =~ m{(<div class="pq-member-bar".*?</div>)}s;
    like $bar // q{},
        qr{Logged in as <strong>ann</strong>.*<button type="submit"[^>]*>Log out</button>}s,
        'under a bar that names the member and logs out';
    like $res->{content}, qr{\A<!DOCTYPE html>\n<div class="pq-member-bar"},
        'at the top of the page';
    is $res->{headers}{'content-length'}, length $res->{content}, 'with its length';
    like $bench->get( "$url/minutes/june.txt", Cookie => $cookie )->{headers}{'content-type'},
        qr{text/plain}, 'with its type';
    is $bench->get( "$url/", Cookie => $cookie )->{status}, 200, 'a folder gives its index.html';

    for my $path ( '/index.html', '/minutes/june.txt', '/' ) {
        is $bench->get("$url$path")->{status}, 403, "$path: refused without a session";
        is $bench->get( "$url$path", Cookie => 'pq_member=' . ( 'a' x 32 ) )->{status}, 403,
            "$path: refused with a made-up session";
    }
    for my $page (
        '../login.cgi',          '.hidden.html',
        'minutes/../index.html', '/etc/passwd',
        'minutes/.',             'index.html%00.txt'
        )
    {
        like $bench->get( "$url?page=$page", Cookie => $cookie )->{status}, qr/\A40[04]\z/,
            "$page: no way out of the folder or to hidden files";
    }
    is $bench->get( "$url/.hidden.html", Cookie => $cookie )->{status}, 404,
        'nor to hidden files by the path after the script';

    my $account = $bench->get( $url, Cookie => $cookie )->{content};
    like $account, qr/logged in as <strong>ann</, 'the script\'s page knows the member';
    my $form = PQBench::form_value( $bar, 'pq_form' );
    my %as   = (
        headers => { Cookie => $cookie, 'Content-Type' => 'application/x-www-form-urlencoded' } );
    is $bench->request( 'POST', $url, { %as, content => 'action=logout' } )->{status}, 403,
        'logging out without the form token is refused';
    is $bench->get( "$url/index.html", Cookie => $cookie )->{status}, 200, 'and the session lives';
    $res = $bench->request( 'POST', $url, { %as, content => "action=logout&pq_form=$form" } );
    like $res->{content}, qr/You are logged out/, 'log out';
    is $bench->get( "$url/index.html", Cookie => $cookie )->{status}, 403,
        'the old cookie opens nothing any more';
};

subtest 'the check page reports the members\' folder and its protection' => sub {
    my $page = $bench->check_page($url)->{content};
    like $page,
        qr/The members&#39; folder is perl-qorver-data\/htdocs\/cgi-bin\/login\/login-data\/members\./,
        'where the members\' pages go, as the owner finds it by FTP';
    like $page,
        qr/Members go to http:\/\/127\.0\.0\.1:8080\/members\/, which this script does not serve/,
        'and that a Members URL outside the script is not protected';
    unlike $page, qr/\Q${\ $bench->root }\E/, 'no server path';

    # The check asks for the Members URL as a stranger would.
    PQBench::write_file( $bench->docroot . '/open/index.html', "<p>Club news</p>\n" );
    for my $case (
        [   'open',
            $bench->base_url . 'open/',
            qr/Problem \S+ Members&#39; pages:<\/strong> Anyone can read/
        ],
        [   'closed',
            'SELF/',
            qr/OK \S+ Members&#39; pages:<\/strong> Members go to \S+, which the script serves only to members who are logged in \(without a log-in it answered 403\)/
        ],
        [   'elsewhere', 'http://members.example/',
            qr/Note \S+ Members&#39; pages:.*could not be tested/
        ],
        )
    {
        my ( $name, $members, $want ) = @{$case};
        my $self = $bench->base_url . "cgi-bin/m$name/login.cgi";
        $members =~ s/SELF/$self/;
        my $at = $bench->install(
            'login',
            as  => "m$name",
            set => {
                MembersUrl  => $members,
                LoginUrlDir => $bench->base_url . "cgi-bin/m$name/"
            }
        );
        like $bench->check_page($at)->{content}, $want, "Members URL $name";
    }
};

subtest 'an activation link expires' => sub {
    register( 'bob', 'bob@example.org' );
    my $token  = mail_token( 'bob@example.org', 'confirm' );
    my $tokens = PQBench::slurp("$dir/tokens.txt");
    $tokens =~ s/\tconfirm\tbob\t[0-9]+/\tconfirm\tbob\t${\ ( time - 1 )}/;
    PQBench::write_file( "$dir/tokens.txt", $tokens );
    is activate( 'bob@example.org', token => $token )->{status}, 404, 'an expired link is refused';
    is login( 'bob', 'bob password 1' )->{status}, 403, 'and the account stays inactive';
    like register( 'bob', 'bob@example.org' )->{content}, qr/A mail is on its way/,
        'signing up again with the same name and address sends a new link';
    activate('bob@example.org');
    is login( 'bob', 'bob password 1' )->{status}, 303, 'which works';
};

subtest 'a mail that cannot be sent loses nothing' => sub {
    $bench->sendmail_fails(1);
    my $res = register( 'hal', 'hal@example.org' );
    $bench->sendmail_fails(0);
    like $res->{content}, qr/The mail could not be sent just now/, 'the sign-up form comes back';
    is PQBench::form_value( $res->{content}, 'user' ), 'hal', 'with the name kept';
    like register( 'hal', 'hal@example.org' )->{content}, qr/A mail is on its way/,
        'pressing again with the same name works';
};

subtest 'answers do not tell whether an account exists' => sub {
    my @answers;
    for my $who (qw(ann nobody)) {
        my $res = login( $who, 'not the password' );
        ( my $page = $res->{content} ) =~ s/value="$who"/value="WHO"/;
        $page =~ s/name="pq_token" value="[^"]*"/name="pq_token"/;
        push @answers, [ $res->{status}, $page ];
    }
    is_deeply $answers[0], $answers[1], 'a wrong password and an unknown name: the same page';

    my ( %time, @pages );
    member( 'tim', 'tim@example.org' );
    for my $round ( 1 .. 4 ) {
        for my $who (qw(tim stranger)) {
            my $start = Time::HiRes::time();
            login( $who, 'still not it' );
            push @{ $time{$who} }, Time::HiRes::time() - $start;
        }
    }
    my ($known)   = sort { $a <=> $b } @{ $time{tim} };
    my ($unknown) = sort { $a <=> $b } @{ $time{stranger} };

    # The quickest of each: the slow hash is checked either way, so neither
    # answer comes in a fraction of the other's time.
    ok $unknown > 0.5 * $known && $unknown < 2 * $known, 'and about the same time'
        or diag "known $known s, unknown $unknown s";

    $bench->clear_mails;
    for my $email (qw(ann@example.org nobody@example.org)) {
        my $res = guarded_post( $url, '?forgot=1', { action => 'forgot', email => $email } );
        ( my $page = $res->{content} ) =~ s/\Q$email\E/EMAIL/g;
        push @pages, $page;
    }
    is $pages[0], $pages[1], 'a password reset for a member and for a stranger: the same page';
    is scalar( () = $bench->mails ), 2, 'a mail goes to the address either way';
    like last_mail_to('nobody@example.org')->body, qr/no account has this address/,
        'telling its owner';

    like register( 'ann2', 'ann@example.org' )->{content}, qr/A mail is on its way/,
        'signing up with a member\'s address looks like any sign-up';
    like last_mail_to('ann@example.org')->body, qr/has an account already, with the user name ann/,
        'and the member learns it by mail';
    like register( 'ann', 'other@example.org' )->{content}, qr/That user name is taken/,
        'a taken user name is said (it is public anyway)';
};

subtest 'a forgotten password: mailed link, once, old sessions end' => sub {
    member( 'gil', 'gil@example.org' );
    my $cookie = cookie_of( login( 'gil', 'gil password 1' ) );
    $bench->clear_mails;
    guarded_post( $url, '?forgot=1', { action => 'forgot', email => 'gil@example.org' } );
    my $token = mail_token( 'gil@example.org', 'reset' );
    ok $token, 'the mail has the link';
    like $bench->get("$url?reset=$token")->{content}, qr/Choose a new password/,
        'it opens the form';
    my $res = $bench->post_form( $url,
        { action => 'reset', token => $token, password => 'short', password2 => 'short' } );
    like $res->{content}, qr/at least 12 characters/, 'a short password is refused';
    $res = $bench->post_form(
        $url,
        {   action    => 'reset',
            token     => $token,
            password  => 'bob new pass 2',
            password2 => 'bob new pass 2'
        }
    );
    like $res->{content}, qr/Your new password is saved/, 'a good one is saved';
    is $bench->post_form(
        $url,
        {   action    => 'reset',
            token     => $token,
            password  => 'bob newer pass 3',
            password2 => 'bob newer pass 3'
        }
    )->{status}, 404, 'the link works once';
    is $bench->get( "$url/index.html", Cookie => $cookie )->{status}, 403,
        'the sessions from before are ended';
    is login( 'gil', 'gil password 1' )->{status}, 403, 'the old password is gone';
    is login( 'gil@example.org', 'bob new pass 2' )->{status}, 303,
        'the new one logs in (by address too)';
    like last_mail_to('gil@example.org')->body, qr/was changed just now/,
        'and the address is told of the change';
};

# A log-in from another network address, as a browser there sends it.
sub login_from {
    my ( $address, $who, $password, $to ) = @_;
    my $at     = $to || $url;
    my $client = PQAttack::client_from($address);
    my $token  = $bench->token_of( $at, $client );
    return $client->post_form(
        $at,
        {   action     => 'login',
            who        => $who,
            password   => $password,
            pq_token   => $token,
            pq_website => q{}
        }
    );
}

subtest 'wrong passwords slow whoever guesses, never the member' => sub {
    member( 'cat', 'cat@example.org' );
    is login( 'cat', 'cat password 1' )->{status}, 303, 'the member logs in: that counts nothing';
    my @status = map { login( 'cat', 'wrong guess' )->{status} } 1 .. 5;
    is_deeply \@status, [ (403) x 5 ], 'five wrong passwords for the name';
    is login( 'cat', 'cat password 1' )->{status}, 429,
        'then the guessing address waits, right or not';
    is login_from( '127.0.0.2', 'cat', 'cat password 1' )->{status}, 303,
        'the member elsewhere gets in';
    my @answers = map { login( $_, 'wrong guess' ) } 'cat@example.org', 'nobody@example.org';
    is_deeply [ map { $_->{status} } @answers ], [ 403, 403 ],
        'her address and an unknown one get the same answer: the name\'s count is not the address\'s';
    like $answers[0]{content}, qr/do not match/, 'with the same message';
    my $url2 = $bench->install(
        'login',
        as       => 'strict',
        settings => { FormMinSeconds => 0, MaxLoginsPerClient => 3, MaxLoginsPerAccount => 0 }
    );
    my @client = map { login( "user$_", 'pw', $url2 )->{status} } 1 .. 4;
    is_deeply \@client, [ 403, 403, 403, 429 ], 'one client trying many names is stopped too';

    # The brake on posts from everybody counts sign-ups, never log-ins or
    # requests for a new password.
    my $busy = $bench->install(
        'login',
        as       => 'busy',
        settings => { FormMinSeconds => 0, MaxPostsGlobal => 2, MaxRequestsPerClient => 0 }
    );
    member( 'kim', 'kim@example.org', $busy );
    login( 'kim', "wrong guess $_", $busy ) for 1 .. 4;
    guarded_post( $busy, '?forgot=1', { action => 'forgot', email => "x$_\@example.org" } )
        for 1 .. 3;
    is login_from( '127.0.0.3', 'kim', 'kim password 1', $busy )->{status}, 303,
        'past the brake on posts the member still logs in';
    like guarded_post( $busy, '?forgot=1', { action => 'forgot', email => 'kim@example.org' } )
        ->{content}, qr/A mail is on its way/, 'and may ask for a new password';
};

subtest 'passwords: 12 to 128 characters, easy ones refused, shown on request' => sub {
    register( 'ivy', 'ivy@example.org' );
    my $token   = mail_token( 'ivy@example.org', 'confirm' );
    my @refused = (
        [ 'k' x 11,        qr/at least 12 characters/ ],
        [ 'k' x 129,       qr/at most 128 characters/ ],
        [ 'password1234',  qr/easy to guess/ ],
        [ 'QwertyUiop123', qr/easy to guess/ ],
        [ '1q2w3e4r5t6y',  qr/easy to guess/ ],
    );
    for my $case (@refused) {
        my ( $password, $says ) = @{$case};
        my $res = activate( 'ivy@example.org', token => $token, password => $password );
        like $res->{content}, $says,
            length($password) . " characters '" . substr( $password, 0, 14 ) . "': refused";
    }
    my $shown = $bench->post_form( $url,
        { action => 'confirm', token => $token, password => 'Tulip kettle', show => 1 } );
    like $shown->{content},
        qr/<input type="text" id="password" name="password" [^>]*value="Tulip kettle"/,
        'the show button brings the typed password back in plain text';
    like $shown->{content}, qr/name="show" value="0"[^>]*>Hide the password/,
        'with a button to hide it';
    unlike $shown->{content}, qr/Your account is active/, 'and activates nothing';
    like activate( 'ivy@example.org', token => $token, password => 'k' x 128 )->{content},
        qr/Your account is active/, '128 characters are accepted';
    is login( 'ivy', 'k' x 128 )->{status}, 303, 'and log in';
};

# That passwords.pl is what tools/common_passwords.py writes is the ctest
# generated_files.
subtest 'the list of easy passwords' => sub {
    my $list = PQBench::slurp("$FindBin::Bin/../scripts/login/passwords.pl");
    is scalar( () = $list =~ /^[^\s=].{11,}$/mg ), 10_000,
        '10,000 of them, none under 12 characters';
};

subtest 'a member changes the password while logged in; every change is mailed' => sub {
    member( 'hal', 'hal@example.org' );
    my $other = cookie_of( login( 'hal', 'hal password 1' ) );
    my $mine  = cookie_of( login( 'hal', 'hal password 1' ) );
    my $page  = $bench->get( $url, Cookie => $mine )->{content};
    like $page, qr/Change your password/, 'the account page offers the change';
    my $form = PQBench::form_value(
        $page =~ /(<form[^>]*>\s*<input type="hidden" name="action" value="password">.*?<\/form>)/s,
        'pq_form'
    );
    my $change = sub {
        my (%f) = @_;
        return $bench->post_form(
            $url,
            { action  => 'password', pq_form => $form, current => 'hal password 1', %f },
            { headers => { Cookie => $mine } }
        );
    };
    $bench->clear_mails;
    my $res = $change->(
        current   => 'not it at all',
        password  => 'Tulip kettle',
        password2 => 'Tulip kettle'
    );
    is $res->{status}, 403, 'the present password is needed';
    is $change->( password => 'password1234', password2 => 'password1234' )->{status}, 200,
        'an easy new one is refused';
    is login( 'hal', 'hal password 1' )->{status}, 303, 'nothing changed so far';
    $res = $change->( password => 'Tulip kettle', password2 => 'Tulip kettle' );
    like $res->{content}, qr/Your new password is saved/, 'twelve characters will do';
    like last_mail_to('hal@example.org')->body, qr/was changed just now\n\(while logged in\)/,
        'the address is told';
    is $bench->get( "$url/index.html", Cookie => $other )->{status}, 403,
        'the other login has ended';
    is $bench->get( "$url/index.html", Cookie => cookie_of($res) )->{status}, 200,
        'this browser stays logged in';
    is login( 'hal', 'Tulip kettle' )->{status}, 303, 'the new password works';
};

subtest 'the cookie is Secure when the request came over HTTPS' => sub {
    member( 'dee', 'dee@example.org' );
    my $form = $bench->get($url)->{content};
    my $body = HTTP::Tiny->www_form_urlencode(
        {   action     => 'login',
            who        => 'dee',
            password   => 'dee password 1',
            pq_token   => PQBench::form_value( $form, 'pq_token' ),
            pq_website => q{}
        }
    );
    my $out = PQAttack::run_cgi( $bench, 'login',
        { HTTPS => 'on', SCRIPT_NAME => '/cgi-bin/login/login.cgi' }, $body );
    like $out,
        qr/^Set-Cookie: pq_member=[0-9a-f]{32};[^\r\n]*; HttpOnly; SameSite=Lax; Secure\r?$/m,
        'Secure added';
};

subtest 'an older hash still logs in, and is renewed by it' => sub {
    member( 'eve', 'eve@example.org' );
    PQBench::load_lib(qw(base store guard password));
    my $file     = "$dir/accounts.txt";
    my ($method) = grep { main::pq_crypt_method_ok($_) } qw(crypt);
    my $old      = main::pq_hash_password( 'eve password 1', $method || 'pbkdf2' );
    my $accounts = PQBench::slurp($file);
    my $count    = $accounts =~ s/^(eve\t[^\t]*\t)[^\t]*/$1$old/m;
    is $count, 1, 'the account holds an older hash (fixture)';
    PQBench::write_file( $file, $accounts );
    is login( 'eve', 'eve password 1' )->{status}, 303, 'it logs in';
    my ($now) = PQBench::slurp($file) =~ /^eve\t[^\t]*\t([^\t]*)/m;
    isnt $now, $old, 'a new hash is stored';
    like $now, main::pq_crypt_method_ok('yescrypt') ? qr/\A\$y\$jCT\$/ : qr/\A\$/,
        '... of today\'s method and cost';
    is login( 'eve', 'eve password 1' )->{status}, 303, 'and the new one logs in';
    is( ( PQBench::slurp($file) =~ /^eve\t[^\t]*\t([^\t]*)/m )[0],
        $now, 'a current hash is left alone' );
};

subtest 'many sign-ups at once: no account lost' => sub {
    my @users = map {"crowd$_"} 1 .. 12;
    my @got   = $bench->parallel(
        scalar @users,
        sub {
            my $res = register( $users[ $_[0] ], "$users[$_[0]]\@example.org" );
            return $res->{content} =~ /A mail is on its way/ ? 'ok' : "status $res->{status}";
        }
    );
    is_deeply \@got, [ ('ok') x @users ], 'every sign-up answered';
    my %have = map { ( split /\t/ )[0] => 1 } split /\n/, PQBench::slurp("$dir/accounts.txt");
    is_deeply [ grep { !$have{$_} } @users ], [], 'and every account is in the file';
};

subtest 'new members join the mailing list beside it, as confirmed subscribers' => sub {
    my $list_url = $bench->install( 'maillist', as => 'list', settings => { FormMinSeconds => 0 } );
    my $list_dir = $bench->{docroot} . '/cgi-bin/list';
    my $url3     = $bench->install(
        'login',
        as       => 'club',
        on       => ['LoginMaillistPath'],
        set      => { LoginMaillistPath => $list_dir },
        settings => { FormMinSeconds    => 0 }
    );
    like $bench->get("$url3?register=1")->{content}, qr/Add me to the mailing list/,
        'the sign-up form offers the list';
    register( 'eve', 'eve@example.org', to => $url3, maillist => 1 );
    register( 'fox', 'fox@example.org', to => $url3 );
    my $subs = $bench->data_dir('list') . '/subscribers.txt';
    ok !-e $subs || PQBench::slurp($subs) !~ /eve/, 'nobody is added before the account is active';

    activate( "$_\@example.org", to => $url3 ) for qw(eve fox);
    my @lines = split /\n/, PQBench::slurp($subs);
    is scalar @lines, 1, 'one member asked to join, one is on the list';
    like $lines[0], qr/\Aeve\@example\.org\t[0-9a-f]{32}\t[0-9]+\tmember\z/,
        'in the list script\'s own data folder and format, marked as a member';
    my $welcome = last_mail_to('eve@example.org');
    like $welcome->header('Subject'), qr/Welcome to the .* mailing list/, 'the list welcomes her';
    my ($token) = $welcome->body =~ /\?unsubscribe=([0-9a-f]{32})/;
    my $res = $bench->post_form( $list_url, { action => 'unsubscribe', token => $token } );
    like $res->{content}, qr/eve\@example\.org has left/, 'and her link to leave works';

    like $bench->check_page($url3)->{content},
        qr{whose subscribers are in perl-qorver-data/htdocs/cgi-bin/list/maillist-data},
        'the check page names the list the hand-off reaches';

    # A second folder with list data (as older versions made under /~you/
    # sites): the list's own check page names it, and so does Login's.
    PQBench::write_file( "$list_dir/maillist-data/subscribers.txt", "lost\@example.org\n" );
    like $bench->check_page($list_url)->{content},
        qr{Another folder, htdocs/cgi-bin/list/maillist-data, also holds data}, 'the list says';
    like $bench->check_page($url3)->{content},
        qr{pq-check-problem"><strong>Problem .{1,3} Mailing list:</strong> The mailing list keeps data in more than one folder},
        'so does Login';
    PQBench::write_file( "$list_dir/maillist.cgi", "#!/usr/bin/perl\nexit 3;\n" );
    like $bench->check_page($url3)->{content}, qr{did not say where its list is \(exit 3\)},
        'an old or broken list script is a problem, not silence';
};

done_testing;

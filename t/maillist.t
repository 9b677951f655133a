#!/usr/bin/perl
# The mailing list under lighttpd with the recording sendmail: joining
# with double opt-in, leaving by link and by one click, the admin area,
# subscribers writing to the list, and many sign-ups at once.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;

my $bench    = PQBench->start;
my $PASSWORD = 'list admin secret 1';

my $url
    = $bench->install( 'maillist', settings => { FormMinSeconds => 0, MaxRequestsPerClient => 0 } );
my $dir = $bench->data_dir('maillist');

sub subscribe {
    my ( $address, $to ) = @_;
    $to ||= $url;
    my $form = $bench->get($to)->{content};
    return $bench->post_form(
        $to,
        {   action     => 'subscribe',
            email      => $address,
            agree      => 1,
            pq_token   => PQBench::form_value( $form, 'pq_token' ),
            pq_website => q{}
        }
    );
}

sub last_mail_to {
    my ($address) = @_;
    my @mails = grep { ( $_->header('To') // q{} ) eq $address } $bench->mails;
    return $mails[-1];
}

sub link_token {
    my ( $mail, $what ) = @_;
    return if !$mail;
    my $body = $mail->body;
    my ($token) = $body =~ /\?\Q$what\E=([0-9a-f]{32})/;
    return $token;
}

sub subscribers {
    my $text = -e "$dir/subscribers.txt" ? PQBench::slurp("$dir/subscribers.txt") : q{};
    return map { ( split /\t/ )[0] } split /\n/, $text;
}

# Joins through the confirmation mail; returns the subscriber token.
sub join_list {
    my ( $address, $to ) = @_;
    subscribe( $address, $to );
    my $confirm = link_token( last_mail_to($address), 'confirm' );
    $bench->post_form( $to || $url, { action => 'confirm', token => $confirm } );
    return link_token( last_mail_to($address), 'unsubscribe' );
}

sub admin_cookie {
    return PQBench::cookie_of( $bench->choose_admin_password( 'maillist', $PASSWORD ) );
}

# The admin token of the page's form for $action (and the entry $id).
sub admin_token {
    my ( $page, $action, $id ) = @_;
    for my $form ( $page =~ m{(<form\b.*?</form>)}gs ) {
        next if $form                !~ /name="action" value="\Q$action\E"/;
        next if defined $id && $form !~ /name="id" value="\Q$id\E"/;
        return PQBench::form_value( $form, 'pq_admin' );
    }
    return;
}

sub admin_post {
    my ( $cookie, $fields ) = @_;
    my $page  = $bench->get( "$url?admin=1", Cookie => $cookie )->{content};
    my $token = admin_token( $page, $fields->{action}, $fields->{id} );
    return $bench->request(
        'POST', $url,
        {   headers => {
                Cookie         => $cookie,
                'Content-Type' => 'application/x-www-form-urlencoded'
            },
            content => HTTP::Tiny->www_form_urlencode( { %{$fields}, pq_admin => $token } )
        }
    );
}

# Waits until the send in progress is done; true when it finished in time.
sub wait_for_send {
    my ( $in, $seconds ) = @_;
    for ( 1 .. 20 * $seconds ) {
        return 1 if -e "$in/send-job.txt" && PQBench::slurp("$in/send-job.txt") =~ /^state\tdone$/m;
        select undef, undef, undef, 0.05;
    }
    return 0;
}

subtest 'double opt-in: only a confirmed address joins, once, in time' => sub {
    $bench->clear_mails;
    my $res = subscribe('ann@example.org');
    is $res->{status}, 200, 'the sign-up is answered';
    like $res->{content}, qr/A mail is on its way to <strong>ann\@example\.org/,
        'and says what happens next';
    my $mail = last_mail_to('ann@example.org');
    ok $mail, 'a confirmation mail went to the address';
    like $mail->header('Subject'), qr/confirm/i, 'asking to confirm';
    is_deeply [ subscribers() ], [], 'nobody is on the list before the button is pressed';

    my $token = link_token( $mail, 'confirm' );
    $res = $bench->get("$url?confirm=$token");
    like $res->{content}, qr/Yes, add me to the list/, 'the link shows a button';
    is_deeply [ subscribers() ], [], 'opening the link (as a mail scanner would) adds nobody';

    $res = $bench->post_form( $url, { action => 'confirm', token => $token } );
    like $res->{content}, qr/You are on the mailing list/, 'the button confirms';
    is_deeply [ subscribers() ], ['ann@example.org'], 'and the address is on the list';
    my $welcome = last_mail_to('ann@example.org');
    like $welcome->body, qr/Thank you for joining our list\./,
        'the welcome carries the admin message';
    ok link_token( $welcome, 'unsubscribe' ), 'and the link to leave';

    $res = $bench->post_form( $url, { action => 'confirm', token => $token } );
    is $res->{status}, 404, 'a used link is refused';
    like $res->{content}, qr/expired or was used already/, 'saying why';

    subscribe('old@example.org');
    my $old      = link_token( last_mail_to('old@example.org'), 'confirm' );
    my $pending  = PQBench::slurp("$dir/pending.txt");
    my $long_ago = time - 49 * 3600;
    $pending =~ s/\told\@example\.org\t[0-9]+/\told\@example.org\t$long_ago/;
    PQBench::write_file( "$dir/pending.txt", $pending );
    $res = $bench->post_form( $url, { action => 'confirm', token => $old } );
    is $res->{status}, 404, 'a link older than the confirmation time is refused';
    ok !grep( { $_ eq 'old@example.org' } subscribers() ), 'and adds nobody';

    for my $bad ( [ { email => 'not an address', agree => 1 }, qr/does not look right/ ],
        [ { email => 'bea@example.org' }, qr/tick the box/ ] )
    {
        my $form = $bench->get($url)->{content};
        $res = $bench->post_form(
            $url,
            {   action     => 'subscribe',
                pq_token   => PQBench::form_value( $form, 'pq_token' ),
                pq_website => q{},
                %{ $bad->[0] }
            }
        );
        like $res->{content}, $bad->[1], "refused with a note: $bad->[1]";
    }
};

subtest 'a confirmation mail that cannot be sent loses nothing' => sub {
    $bench->sendmail_fails(1);
    my $res = subscribe('gil@example.org');
    $bench->sendmail_fails(0);
    is $res->{status}, 200, 'the form comes back';
    like $res->{content}, qr/could not be sent just now/, 'saying what happened';
    is PQBench::form_value( $res->{content}, 'email' ), 'gil@example.org', 'with the address kept';
    subscribe('gil@example.org');
    my $token = link_token( last_mail_to('gil@example.org'), 'confirm' );
    like $bench->post_form( $url, { action => 'confirm', token => $token } )->{content},
        qr/You are on the mailing list/, 'and pressing again works';
};

subtest 'the same answer for subscribers and strangers; requests per address limited' => sub {
    $bench->clear_mails;
    my $member   = subscribe('ann@example.org')->{content};
    my $stranger = subscribe('cid@example.org')->{content};
    s/ann\@example\.org|cid\@example\.org/ADDRESS/g for $member, $stranger;
    is $member, $stranger, 'the page does not tell whether an address is on the list';
    my $mail = last_mail_to('ann@example.org');
    like $mail->body, qr/on the list already/, 'its owner learns it from the mail';
    subscribe('ANN@Example.ORG');
    like last_mail_to('ANN@Example.ORG')->body, qr/on the list already/,
        'whatever the case of the letters typed';
    ok link_token( $mail, 'unsubscribe' ), 'with the link to leave';

    my $url2 = $bench->install(
        'maillist',
        as       => 'limits',
        settings => { FormMinSeconds => 0, MaxRequestsPerAddress => 2, MaxRequestsPerClient => 0 }
    );
    my @status = map { subscribe( 'dan@example.org', $url2 )->{status} } 1 .. 3;
    is_deeply \@status, [ 200, 200, 429 ], 'the third request for one address is refused';
    is subscribe( 'DAN@example.org', $url2 )->{status}, 429, 'whatever the case of its letters';
    is subscribe( 'eve@example.org', $url2 )->{status}, 200, 'other addresses go on';
};

subtest 'leaving: the link asks once, one click per RFC 8058 leaves' => sub {
    my $token = join_list('fay@example.org');
    ok $token, 'fay joined';
    my $res = $bench->get("$url?unsubscribe=$token");
    like $res->{content}, qr/fay\@example\.org off the mailing list/, 'the link names the address';
    ok grep( { $_ eq 'fay@example.org' } subscribers() ), 'and removes nothing yet';
    $res = $bench->post_form( $url, { action => 'unsubscribe', token => $token } );
    like $res->{content}, qr/fay\@example\.org has left the mailing list/, 'the button removes';
    ok !grep( { $_ eq 'fay@example.org' } subscribers() ), 'fay is off the list';
    $res = $bench->get("$url?unsubscribe=$token");
    like $res->{content}, qr/has left the list already/, 'the link says so afterwards';

    my %body = (
        'application/x-www-form-urlencoded' => 'List-Unsubscribe=One-Click',
        'multipart/form-data; boundary=XyZ' => "--XyZ\r\nContent-Disposition: form-data; "
            . "name=\"List-Unsubscribe\"\r\n\r\nOne-Click\r\n--XyZ--\r\n",
    );
    for my $type ( sort keys %body ) {
        my $who   = $type =~ /multipart/ ? 'gus@example.org' : 'hal@example.org';
        my $token = join_list($who);
        $res = $bench->post_raw( "$url?unsubscribe=$token", $body{$type}, $type );
        is $res->{status}, 200, "one-click POST ($type) is answered" or diag $res->{content};
        ok !grep( { $_ eq $who } subscribers() ), 'and the address has left, without a password';
    }
    is $bench->post_raw( "$url?unsubscribe=" . ( 'a' x 32 ), 'List-Unsubscribe=One-Click' )
        ->{status}, 200, 'an unknown token changes nothing and says so';
    is $bench->post_raw( "$url?unsubscribe=$token", 'x=1' )->{status}, 400,
        'a POST without the one-click key is refused';
};

subtest 'the admin area lists, adds, removes and sends with a link per subscriber' => sub {
    my $cookie = admin_cookie();
    ok $cookie, 'the owner chooses the password in the browser and is logged in';
    like $bench->get( "$url?admin=1", Cookie => $cookie )->{content}, qr/ann\@example\.org/,
        'the list shows the subscribers';
    is admin_post( $cookie, { action => 'add', email => 'ivy@example.org' } )->{status}, 303, 'add';
    ok grep( { $_ eq 'ivy@example.org' } subscribers() ),            'ivy is on the list';
    ok link_token( last_mail_to('ivy@example.org'), 'unsubscribe' ), 'and was told how to leave';
    admin_post( $cookie, { action => 'add',    email => 'jon@example.org' } );
    admin_post( $cookie, { action => 'remove', id    => 'jon@example.org' } );
    ok !grep( { $_ eq 'jon@example.org' } subscribers() ), 'remove';
    my $forged = $bench->request(
        'POST', $url,
        {   headers => { Cookie => $cookie, 'Content-Type' => 'application/x-www-form-urlencoded' },
            content => 'action=remove&id=ivy%40example.org'
        }
    );
    is $forged->{status}, 403, 'a change without the admin form token is refused';

    $bench->clear_mails;
    my @list = subscribers();
    my $res  = admin_post( $cookie,
        { action => 'send', subject => 'Spring fair', message => "Come along on Saturday.\n" } );
    is $res->{status}, 303, 'the send starts and the admin page is shown again';
    ok wait_for_send( $dir, 20 ), 'the send finishes';
    my @mails = grep { ( $_->header('Subject') // q{} ) eq 'Spring fair' } $bench->mails;
    is_deeply [ sort map { $_->header('To') } @mails ], [ sort @list ],
        'every subscriber got the message once';
    my %file_token = map { my @f = split /\t/; ( $f[0] => $f[1] ) } split /\n/,
        PQBench::slurp("$dir/subscribers.txt");

    for my $mail (@mails) {
        my $to    = $mail->header('To');
        my $token = link_token( $mail, 'unsubscribe' );
        is $token, $file_token{$to}, "$to: the link at the foot is the subscriber's own";
        is $mail->header('List-Unsubscribe'), "<$url?unsubscribe=$token>",
            "$to: List-Unsubscribe names the same link";
        is $mail->header('List-Unsubscribe-Post'), undef,
            "$to: one click is offered only for an https:// link, which this is not";
        like $mail->body, qr/Come along on Saturday\.\n.*Thank you for joining our list\./s,
            "$to: the message and the admin message";
    }
    like $bench->get( "$url?admin=1", Cookie => $cookie )->{content},
        qr/went to ${\ scalar @list} of ${\ scalar @list} subscribers/,
        'the admin page tells how the send went';
};

subtest 'an Admin Email of several addresses sends from the first' => sub {
    my $url2 = $bench->install(
        'maillist',
        as       => 'club',
        set      => { AdminEmail     => 'secretary@club.test, chair@club.test' },
        settings => { FormMinSeconds => 0 }
    );
    $bench->clear_mails;
    is subscribe( 'nia@example.org', $url2 )->{status}, 200, 'a sign-up goes through';
    like last_mail_to('nia@example.org')->header('From'), qr/<secretary\@club\.test>/,
        'the confirmation comes from the first address';
};

subtest 'the check page' => sub {
    my $page = $bench->check_page($url)->{content};
    like $page,   qr/maillist\.eula is not beside the script/, 'misses the terms the form links to';
    like $page,   qr/[0-9]+ on the list\./,                    'counts the subscribers';
    unlike $page, qr/ann\@example\.org/,                       'and shows no address';
};

subtest 'subscribers write to the list with their token, rate-limited' => sub {
    my $url2 = $bench->install(
        'maillist',
        as       => 'open',
        on       => ['MaillistAllowSendList'],
        settings => { FormMinSeconds => 0 }
    );
    my $kim = join_list( 'kim@example.org', $url2 );
    join_list( 'lee@example.org', $url2 );
    my ($write) = last_mail_to('kim@example.org')->body =~ /\?write=([0-9a-f]{32})/;
    is $write, $kim, 'the welcome has the link to write, with the subscriber token';
    is $bench->get("$url2?write=$kim")->{status},              200, 'the link opens the form';
    is $bench->get( "$url2?write=" . ( 'b' x 32 ) )->{status}, 403, 'a made-up token does not';
    is $bench->get("$url?write=$kim")->{status}, 404, 'nor a list that does not allow it';
    $bench->clear_mails;
    my $res = $bench->post_form(
        $url2,
        {   action     => 'write',
            token      => $kim,
            subject    => 'Lost cat',
            message    => 'Grey, answers to Tom.',
            pq_website => q{}
        }
    );
    like $res->{content}, qr/on its way/, 'a subscriber writes to the list';
    ok wait_for_send( $bench->data_dir('open'), 20 ), 'the send finishes';
    my @mails = grep { ( $_->header('Subject') // q{} ) eq 'Lost cat' } $bench->mails;
    is scalar @mails,                 2,                 'everyone on that list got it';
    is $mails[0]->header('Reply-To'), 'kim@example.org', 'replies go to the writer';
    $res = $bench->post_form(
        $url2,
        {   action     => 'write',
            token      => $kim,
            subject    => 'Found',
            message    => 'He came home.',
            pq_website => q{}
        }
    );
    is $res->{status}, 429, 'a second message the same day is refused';
};

subtest 'many sign-ups at once: nobody lost' => sub {
    my $url3 = $bench->install(
        'maillist',
        as       => 'crowd',
        settings => { FormMinSeconds => 0, MaxRequestsPerClient => 0 }
    );
    my @who = map {"p$_\@example.org"} 1 .. 24;
    my @got = $bench->parallel(
        scalar @who,
        sub {
            my $token = join_list( $who[ $_[0] ], $url3 );
            return defined $token ? 'ok' : 'no';
        }
    );
    is_deeply \@got, [ ('ok') x @who ], 'every client joined';
    my @list = sort map { ( split /\t/ )[0] } split /\n/,
        PQBench::slurp( $bench->data_dir('crowd') . '/subscribers.txt' );
    is_deeply \@list, [ sort @who ], 'and every one of them is in the file';
};

done_testing;

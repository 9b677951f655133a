#!/usr/bin/perl
# The guestbook attacked over HTTP: script in the home-page link and every
# field, the admin session (logout, fixation, HTTPS, brute force), admin
# changes without authorisation, and signings racing the admin's deletes.
use strict;
use warnings;
use utf8;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;
use PQAttack;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $bench    = PQBench->start;
my %quick    = ( FormMinSeconds => 0, MaxEntriesPerClient => 0, NotifyAdmin => 0 );
my $password = 'correct horse battery';

PQBench::load_lib(qw(base html store guard password));
my $hash = main::pq_hash_password($password);

sub install_with_admin {
    my ( $name, %settings ) = @_;
    my $url = $bench->install( 'guestbook', as => $name, settings => { %quick, %settings } );
    $bench->edit_settings( $name, AdminPasswordHash => "'$hash'" );
    return $url;
}

sub sign {
    my ( $url, %fields ) = @_;
    my $token = PQBench::form_value( $bench->get($url)->{content}, 'pq_token' );
    return $bench->post_form(
        $url,
        {   action     => 'sign',
            name       => 'Ann',
            comment    => 'Nice.',
            pq_website => q{},
            pq_token   => $token,
            %fields
        }
    );
}

sub post_as {
    my ( $url, $cookie, $fields, %headers ) = @_;
    return $bench->request(
        'POST', $url,
        {   headers => {
                'Content-Type' => 'application/x-www-form-urlencoded',
                ( $cookie ? ( Cookie => $cookie ) : () ), %headers
            },
            content => $bench->{http}->www_form_urlencode($fields),
        }
    );
}

sub log_in {
    my ( $url, %headers ) = @_;
    my $res = post_as( $url, undef, { action => 'login', password => $password }, %headers );
    my ($cookie) = ( $res->{headers}{'set-cookie'} || q{} ) =~ /\A([^;]+)/;
    return wantarray ? ( $cookie, $res ) : $cookie;
}

# The admin view's token and entry ids by name.
sub admin_view {
    my ( $url, $cookie ) = @_;
    my $html = $bench->get( "$url?admin=1", Cookie => $cookie )->{content};
    my %id   = map { PQBench::html_unescape( $_->[1] ) => $_->[0] }
        map { [ /name="id" value="([^"]+)"/, /<h2>(?:<a [^>]*>)?([^<]+)</ ] }
        $html =~ /(<h2>.*?name="id" value="[^"]+")/gs;
    return ( scalar PQBench::form_value( $html, 'pq_admin' ), \%id, $html );
}

subtest 'the home-page link takes web addresses only' => sub {
    my $url     = $bench->install( 'guestbook', as => 'links', settings => \%quick );
    my @refused = (
        'javascript:alert(1)',
        'JaVaScRiPt:alert(1)',
        " javascript:alert(1)",
        "java\tscript:alert(1)",
        'data:text/html,<script>alert(1)</script>',
        'vbscript:msgbox(1)',
        '//evil.example/',
        'http:evil.example',
        'http://evil.example/" onmouseover="alert(1)',
        "http://evil.example/'onmouseover='alert(1)",
        'http://evil.example/<script>',
        'http://evil example/',
        'https://evil.example\\@good.example/',
        "http://evil.example/\x{2028}x",
    );
    for my $link (@refused) {
        my $res = sign( $url, homepage => $link );
        ( my $label = $link ) =~ s/[^\x20-\x7e]/?/g;
        like $res->{content}, qr/Your home page must be a web address|on a single line/,
            "$label: refused";
    }
    unlike $bench->get($url)->{content}, qr/class="pq-entry"/, 'none was stored';

    like sign( $url, name => 'Link', homepage => 'https://ann.example/?a=1&b=2' )->{content},
        qr/Thank you/, 'a real address is taken';
    my $book = $bench->get($url)->{content};
    like $book,
        qr{<a href="https://ann\.example/\?a=1&amp;b=2" rel="nofollow ugc noopener noreferrer">Link</a>},
        'and linked, escaped, marked as the visitor\'s';
};

subtest 'markup stored in an entry stays text in the book and the admin view' => sub {
    my $url  = install_with_admin('stored');
    my $evil = q{<svg onload=alert(1)>"'&};
    like sign(
        $url,
        name     => $evil,
        email    => q{x'&{}@evil.example},
        homepage => 'http://evil.example/?q=%3Cscript%3E',
        comment  => "$evil\n\n<script>alert(2)</script>"
    )->{content}, qr/Thank you/, 'signed';
    my $cookie = log_in($url);
    my ( undef, undef, $admin ) = admin_view( $url, $cookie );
    for my $page ( [ 'book', $bench->get($url)->{content} ], [ 'admin view', $admin ] ) {
        unlike $page->[1], qr/<svg|<script>alert/, "$page->[0]: no markup from the visitor";
        like $page->[1], qr/&lt;svg onload=alert\(1\)&gt;&quot;&#39;&amp;/,
            "$page->[0]: the name as text";
    }
    like $admin, qr/x&#39;&amp;\{\}\@evil\.example/, 'the e-mail address as text for the admin';
    unlike $bench->get($url)->{content}, qr/x&#39;&amp;/, 'and never shown publicly';
};

subtest 'admin session: logout, fixation, cookie flags' => sub {
    my $url = install_with_admin('session');
    sign( $url, name => 'Target' );
    my ( $cookie, $res ) =
        log_in( $url, Cookie => 'pq_guestbook_admin=1999999999.' . ( 'a' x 64 ) );
    is $res->{status}, 303, 'logged in';
    isnt $cookie, 'pq_guestbook_admin=1999999999.' . ( 'a' x 64 ),
        'a planted cookie is not adopted';
    like $res->{headers}{'set-cookie'}, qr/; HttpOnly; SameSite=Strict(?!; Secure)/,
        'HttpOnly and SameSite; not Secure over plain HTTP';

    my ( $token, $id ) = admin_view( $url, $cookie );
    ok $id->{Target}, 'the admin view works';
    post_as( $url, $cookie, { action => 'logout' } );
    $res =
        post_as( $url, $cookie, { action => 'delete', id => $id->{Target}, pq_admin => $token } );
    is $res->{status}, 403, 'a copy of the cookie is refused after logging out';
    like $bench->get($url)->{content}, qr/Target/, 'the entry is still there';
    like $bench->get( "$url?admin=1", Cookie => $cookie )->{content}, qr/name="password"/,
        'and the admin view asks for the password';

    my $again = log_in($url);
    post_as( $url, undef,                                           { action => 'logout' } );
    post_as( $url, 'pq_guestbook_admin=1999999999.' . ( 'b' x 64 ), { action => 'logout' } );
    ok( ( admin_view( $url, $again ) )[1]{Target}, 'a logout without the session ends nothing' );

    # Over HTTPS the cookie is Secure: the script run as the server would
    # run it, with HTTPS set.
    my $body = 'action=login&password=' . join q{+}, split / /, $password;
    my $out  = PQAttack::run_cgi(
        $bench,
        'session',
        {   HTTPS       => 'on',
            REMOTE_ADDR => '127.0.0.9',
            SCRIPT_NAME => '/cgi-bin/session/guestbook.cgi'
        },
        $body
    );
    like $out, qr/^Set-Cookie: pq_guestbook_admin=[^\r\n]*; HttpOnly; SameSite=Strict; Secure\r$/m,
        'Secure over HTTPS';
};

subtest 'admin changes need the session and the admin form' => sub {
    my $url = install_with_admin('guarded');
    sign( $url, name => 'Keep' );
    my $cookie = log_in($url);
    my ( $token, $id ) = admin_view( $url, $cookie );
    my @tries = (
        [   'GET with the fields',
            sub {
                $bench->get( "$url?action=delete&id=$id->{Keep}&pq_admin=$token",
                    Cookie => $cookie );
            }
        ],
        [   'a sign token as admin token',
            sub {
                my $sign = PQBench::form_value( $bench->get($url)->{content}, 'pq_token' );
                post_as( $url, $cookie,
                    { action => 'delete', id => $id->{Keep}, pq_admin => $sign } );
            }
        ],
        [   'a path in the id',
            sub {
                post_as( $url, $cookie,
                    { action => 'delete', id => '../../etc/passwd', pq_admin => $token } );
            }
        ],
    );
    for my $try (@tries) {
        my $res = $try->[1]->();
        unlike $res->{status}, qr/\A3/, "$try->[0]: no change made";
    }
    like $bench->get($url)->{content}, qr/Keep/, 'the entry survived them all';
};

subtest 'brute force: forwarding headers do not reset the login limit' => sub {
    my $url    = install_with_admin( 'brute', MaxLoginsPerClient => 3 );
    my @status = map {
        post_as(
            $url, undef, { action => 'login', password => "guess$_" },
            'X-Forwarded-For' => "192.0.2.$_",
            'X-Real-IP'       => "192.0.2.$_"
        )->{status}
    } 1 .. 5;
    is_deeply \@status, [ 403, 403, 403, 429, 429 ], 'refused after the limit';
    is( ( log_in($url) )[1]{status}, 429, 'even the right password, until the window passes' );
};

subtest 'signings racing the admin\'s deletes lose nothing else' => sub {
    my $url = install_with_admin('race');
    sign( $url, name => "old$_" ) for 1 .. 12;
    my $cookie = log_in($url);
    my ( $token, $id ) = admin_view( $url, $cookie );
    my @old = sort grep { /\Aold/ } keys %{$id};
    is scalar @old, 10, 'the first page of old entries';
    my @results = $bench->parallel(
        5,
        sub {
            my ($n) = @_;
            if ( $n == 0 ) {
                my $done = 0;
                for my $name (@old) {
                    my $res = post_as( $url, $cookie,
                        { action => 'delete', id => $id->{$name}, pq_admin => $token } );
                    $done++ if $res->{status} == 303;
                }
                return $done;
            }
            my $ok = 0;
            for my $k ( 1 .. 12 ) {
                $ok++
                    if sign( $url, name => "new$n-$k", comment => 'y' x 800 )->{content} =~
                    /Thank you/;
            }
            return $ok;
        }
    );
    is_deeply \@results, [ 10, (12) x 4 ], 'every delete and every signing went through';
    my $text  = PQBench::slurp( $bench->data_dir('race') . '/entries.txt' );
    my @names = map { ( split /\t/ )[3] } split /\n/, $text;
    is_deeply [ sort grep { /\Aold/ } @names ],
        [ sort grep { !$id->{$_} } map { "old$_" } 1 .. 12 ],
        'exactly the deleted entries are gone';
    is scalar( grep { /\Anew/ } @names ), 48, 'all new entries are kept';
    is scalar( grep { ( split /\t/, $_, -1 ) != 7 } split /\n/, $text ), 0, 'every line whole';
};

done_testing();

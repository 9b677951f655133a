#!/usr/bin/perl
# The guestbook attacked over HTTP: script in the home-page link and every
# field, the admin session (logout, fixation, HTTPS, token reuse, lifetime,
# brute force from many addresses, over-long passwords), admin changes
# without authorisation, entries cut short by a crash or a full disk, and
# signings racing the admin's deletes.
use strict;
use warnings;
use utf8;
use Encode ();
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;
use PQAttack;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $bench    = PQBench->start;
my %quick    = ( FormMinSeconds => 0, MaxEntriesPerClient => 0, NotifyAdmin => 0 );
my $password = 'correct horse battery';

PQBench::load_lib(qw(base html form store guard password admin));
my $store_pl = PQBench::repo_dir() . '/scripts/guestbook/store.pl';
do $store_pl;
die "$store_pl: $@" if $@;

# The payload of a guestbook record, as the script writes it.
sub main::gb_entry_payload_for_test {
    my ( $name, $comment ) = @_;
    return main::gb_entry_payload(
        {   id       => '1700000001-abcdefabcdef',
            time     => 1_700_000_001,
            state    => 'shown',
            name     => $name,
            email    => q{},
            homepage => q{},
            comment  => $comment
        }
    );
}
my $hash = main::pq_hash_password($password);

# An install whose owner has chosen the password (stored as the setup form
# stores it, without the slow hashing on every install).
sub install_with_admin {
    my ( $name, %settings ) = @_;
    my $url = $bench->install( 'guestbook', as => $name, settings => { %quick, %settings } );
    $bench->get($url);
    my $dir
        = $settings{DataDir} ? $settings{DataDir} =~ s/\A'(.*)'\z/$1/r : $bench->data_dir($name);
    main::pq_admin_store_hash( $dir, $hash );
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
    return $bench->post_form( $url, $fields,
        { headers => { ( $cookie ? ( Cookie => $cookie ) : () ), %headers } } );
}

sub log_in {
    my ( $url, %headers ) = @_;
    my $res = post_as( $url, undef, { action => 'login', password => $password }, %headers );
    my ($cookie) = ( $res->{headers}{'set-cookie'} || q{} ) =~ /\A([^;]+)/;
    return wantarray ? ( $cookie, $res ) : $cookie;
}

# The admin view: (tokens of the page's own forms by action, entries by
# name as { id, <action> => token }, the page).
sub admin_view {
    my ( $url, $cookie ) = @_;
    my $html = $bench->get( "$url?admin=1", Cookie => $cookie )->{content};
    my ( %entry, %page );
    for my $article ( $html =~ /(<article class="pq-entry">.*?<\/article>)/gs ) {
        my ($name) = $article =~ /<h2>(?:<a [^>]*>)?([^<]+)</;
        for my $form ( $article =~ /(<form .*?<\/form>)/gs ) {
            my ($action) = $form =~ /name="action" value="([^"]+)"/;
            my $e = $entry{ PQBench::html_unescape($name) } ||= {};
            ( $e->{id} ) = $form =~ /name="id" value="([^"]+)"/;
            $e->{$action} = PQBench::form_value( $form, 'pq_admin' );
        }
    }
    ( my $rest = $html ) =~ s/<article class="pq-entry">.*?<\/article>//gs;
    for my $form ( $rest =~ /(<form .*?<\/form>)/gs ) {
        my ($action) = $form =~ /name="action" value="([^"]+)"/;
        $page{$action} = PQBench::form_value( $form, 'pq_admin' );
    }
    return ( \%page, \%entry, $html );
}

sub page_tokens {
    my ( $page, undef, undef ) = admin_view(@_);
    return $page;
}

# Deletes an entry as the admin does: Delete, then "Yes, delete it".
sub delete_entry {
    my ( $url, $cookie, $entry ) = @_;
    my $ask = post_as( $url, $cookie,
        { action => 'delete', id => $entry->{id}, pq_admin => $entry->{delete} } );
    return $ask if $ask->{status} != 200;
    return post_as(
        $url, $cookie,
        {   action   => 'delete',
            id       => $entry->{id},
            confirm  => 'yes',
            pq_admin => PQBench::form_value( $ask->{content}, 'pq_admin' )
        }
    );
}

# The names in an install's entries file (or in the data folder given).
sub entry_names {
    my ($name) = @_;
    my $dir    = $name =~ m{/} ? $name : $bench->data_dir($name);
    my $text   = PQBench::slurp("$dir/entries.txt");
    return [ map { ( split /\t/ )[3] } grep { defined main::pq_unframe($_) } split /\n/, $text ];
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

subtest 'invisible characters: refused in the name and the home page, neutralised in a comment' =>
    sub {
    my $url   = $bench->install( 'guestbook', as => 'chars', settings => \%quick );
    my @cases = (
        [ 'override in the name',         { name     => "Ann\x{202E}nimda" } ],
        [ 'zero-width space in the name', { name     => "Ad\x{200B}min" } ],
        [ 'override in the home page',    { homepage => "https://ann.example/\x{202E}gpj.exe" } ],
        [ 'zero-width space in the home page', { homepage => "https://ann\x{200B}.example/" } ],
        [ 'a C1 control in the home page',     { homepage => "https://ann.example/\x{85}x" } ],
    );
    for my $case (@cases) {
        my ( $label, $fields ) = @{$case};
        like sign( $url, %{$fields} )->{content}, qr/class="pq-errors"/, "$label: refused";
    }
    like sign( $url, name => 'Bidi', comment => "Nice\x{202E}txt.exe and \x{2067}more\x{2069}" )
        ->{content},
        qr/Thank you/, 'a comment with direction marks is taken';
    my $book = Encode::decode( 'UTF-8', $bench->get($url)->{content} );
    unlike $book, qr/[\x{202A}-\x{202E}\x{2066}-\x{2069}]/, 'the book shows no direction mark';
    like $book, qr/Nice\x{FFFD}txt\.exe and \x{FFFD}more\x{FFFD}/,
        'each shown as a replacement character';
    };

subtest 'markup stored in an entry stays text in the book and the admin view' => sub {
    my $url  = install_with_admin('stored');
    my $evil = q{<svg onload=alert(1)>"'&};
    like sign(
        $url,
        name     => $evil,
        email    => q{o'brien+x@evil.example},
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
    like $admin, qr/o&#39;brien\+x\@evil\.example/, 'the e-mail address as text for the admin';
    unlike $bench->get($url)->{content}, qr/o&#39;brien/, 'and never shown publicly';
};

subtest 'admin session: logout, fixation, cookie flags' => sub {
    my $url = install_with_admin('session');
    sign( $url, name => 'Target' );
    my ( $cookie, $res )
        = log_in( $url, Cookie => 'pq_guestbook_admin=1999999999.' . ( 'a' x 64 ) );
    is $res->{status}, 303, 'logged in';
    isnt $cookie, 'pq_guestbook_admin=1999999999.' . ( 'a' x 64 ),
        'a planted cookie is not adopted';
    like $res->{headers}{'set-cookie'}, qr/; HttpOnly; SameSite=Strict(?!; Secure)/,
        'HttpOnly and SameSite; not Secure over plain HTTP';

    my ( $page, $entry ) = admin_view( $url, $cookie );
    ok $entry->{Target}{hide}, 'the admin view works';
    $res = post_as( $url, $cookie, { action => 'logout' } );
    is $res->{status}, 403, 'a logout without its token is refused';
    ok page_tokens( $url, $cookie )->{logout}, 'and ends nothing';
    post_as( $url, $cookie, { action => 'logout', pq_admin => $page->{logout} } );
    $res = post_as( $url, $cookie,
        { action => 'hide', id => $entry->{Target}{id}, pq_admin => $entry->{Target}{hide} } );
    is $res->{status}, 403, 'a copy of the cookie is refused after logging out';
    like $bench->get($url)->{content}, qr/Target/, 'the entry is still there';
    like $bench->get( "$url?admin=1", Cookie => $cookie )->{content}, qr/name="password"/,
        'and the admin view asks for the password';

    my $again  = log_in($url);
    my $logout = page_tokens( $url, $again )->{logout};
    post_as( $url, undef, { action => 'logout', pq_admin => $logout } );
    post_as(
        $url,
        'pq_guestbook_admin=' . ( 'b' x 64 ),
        { action => 'logout', pq_admin => $logout }
    );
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
    my ( undef, $entry ) = admin_view( $url, $cookie );
    my $id    = { Keep => $entry->{Keep}{id} };
    my $token = $entry->{Keep}{hide};
    my @tries = (
        [   'GET with the fields',
            sub {
                $bench->get( "$url?admin=1&action=hide&id=$id->{Keep}&pq_admin=$token",
                    Cookie => $cookie );
            }
        ],
        [   'a sign token as admin token',
            sub {
                my $sign = PQBench::form_value( $bench->get($url)->{content}, 'pq_token' );
                post_as( $url, $cookie,
                    { action => 'hide', id => $id->{Keep}, pq_admin => $sign } );
            }
        ],
        [   'a path in the id',
            sub {
                post_as( $url, $cookie,
                    { action => 'hide', id => '../../etc/passwd', pq_admin => $token } );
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

subtest 'admin tokens: single use, bound to the session, the action and the entry' => sub {
    my $url = install_with_admin('tokens');
    sign( $url, name => $_ ) for qw(One Two);
    my $cookie = log_in($url);
    my ( $page, $entry ) = admin_view( $url, $cookie );
    is post_as( $url, $cookie,
        { action => 'hide', id => $entry->{One}{id}, pq_admin => $entry->{One}{hide} } )->{status},
        303, 'a token works once';
    my $old_session_token = $entry->{Two}{hide};
    my $fresh             = log_in($url);
    my ( undef, $now ) = admin_view( $url, $cookie );
    my @tries = (
        [   'the same token again',
            $cookie, { action => 'show', id => $entry->{One}{id}, pq_admin => $entry->{One}{hide} }
        ],
        [   'used for the same action again',
            $cookie, { action => 'hide', id => $entry->{One}{id}, pq_admin => $entry->{One}{hide} }
        ],
        [   'another entry',
            $cookie, { action => 'hide', id => $entry->{Two}{id}, pq_admin => $now->{One}{show} }
        ],
        [   'another action',
            $cookie,
            {   action   => 'delete',
                id       => $entry->{Two}{id},
                confirm  => 'yes',
                pq_admin => $now->{Two}{hide}
            }
        ],
        [   'another session',
            $fresh, { action => 'hide', id => $entry->{Two}{id}, pq_admin => $old_session_token }
        ],
        [   'the log-out token for a change',
            $cookie, { action => 'hide', id => $entry->{Two}{id}, pq_admin => $page->{logout} }
        ],
    );

    for my $try (@tries) {
        my ( $label, $jar, $fields ) = @{$try};
        is post_as( $url, $jar, $fields )->{status}, 403, "$label: refused";
    }
    like $bench->get($url)->{content}, qr/One entry so far.*Two/s, 'nothing changed by them';

    post_as( $url, $cookie,
        { action => 'logout', pq_admin => page_tokens( $url, $cookie )->{logout} } );
    my $again = log_in($url);
    is post_as( $url, $again,
        { action => 'hide', id => $entry->{Two}{id}, pq_admin => $now->{Two}{hide} } )->{status},
        403, 'a token from before a log-out, after a new log-in: refused';
};

subtest 'the server ends a session on time, whatever the browser keeps' => sub {
    my $url = install_with_admin( 'lifetime', AdminSessionMinutes => 5 );
    my ( $cookie, $res ) = log_in($url);
    like $res->{headers}{'set-cookie'}, qr/Max-Age=300;/, 'the cookie asks for five minutes';
    ok page_tokens( $url, $cookie )->{logout}, 'logged in';
    my $file   = $bench->data_dir('lifetime') . '/admin-sessions';
    my $text   = PQBench::slurp($file);
    my ($ends) = $text =~ /\A[0-9a-f]{64}\t([0-9]+)\t/;
    ok $ends && $ends <= time + 300 && $ends > time + 250, 'the server keeps the end time';
    $text =~ s/\A([0-9a-f]{64})\t[0-9]+\t/$1\t${\ ( time - 1 ) }\t/;
    PQBench::write_file( $file, $text );
    like $bench->get( "$url?admin=1", Cookie => $cookie )->{content}, qr/name="password"/,
        'past its end the same cookie gets the log-in form';
};

subtest
    'brute force from many addresses slows them, never the owner; long passwords cost nothing' =>
    sub {
    my $url  = install_with_admin( 'spread', MaxLoginsPerClient => 5, MaxFailedLogins => 6 );
    my %from = map { $_ => PQAttack::client_from("127.0.0.$_") } 11 .. 21;
    my @status
        = map { $from{$_}->post_form( $url, { action => 'login', password => "guess$_" } )->{status} }
        11 .. 20;
    is_deeply \@status, [ (403) x 10 ], 'ten addresses get one wrong guess each';
    my $res = $from{11}->post_form( $url, { action => 'login', password => 'guess again' } );
    is $res->{status}, 429, 'past six failures from anywhere, an address that failed waits';
    like $res->{content}, qr/Too many login attempts/, 'with the message of the settings';
    is $from{11}->post_form( $url, { action => 'login', password => $password } )->{status}, 429,
        'even with the right password';
    is $from{21}->post_form( $url, { action => 'login', password => $password } )->{status}, 303,
        'the right password from an address that has not failed gets in';
    unlink $bench->data_dir('spread') . '/login-failures.txt' or die "unlink: $!";
    is $from{11}->post_form( $url, { action => 'login', password => $password } )->{status}, 303,
        'deleting login-failures.txt by FTP lifts the limit';

    my $long = install_with_admin('long');
    my $t0   = time;
    $res = post_as( $long, undef, { action => 'login', password => 'p' x 9000 } );
    is $res->{status}, 403, 'a 9000-character password is refused';
    cmp_ok time - $t0, '<', 3, 'without seconds of hashing';

    my $max = install_with_admin('longest');
    my $pw  = join q{}, map { chr( 97 + $_ % 26 ) } 1 .. 128;
    main::pq_admin_store_hash( $bench->data_dir('longest'), main::pq_hash_password($pw) );
    is post_as( $max, undef, { action => 'login', password => $pw } )->{status}, 303,
        'the longest password allowed works';
    is post_as( $max, undef, { action => 'login', password => substr $pw, 0, 100 } )->{status}, 403,
        'and its first 100 characters do not: the hash takes all of it';
    };

# The public page of a guestbook, reduced to the names of its entries.
sub book_names {
    my ($url) = @_;
    my $page = $bench->get($url)->{content};
    return [ map { PQBench::html_unescape($_) }
            $page =~ /<article class="pq-entry">\n<h2>(?:<a [^>]*>)?([^<]+)</g ];
}

subtest 'an entry cut short by a crash is never shown; the next signing cleans up' => sub {
    my $url  = install_with_admin('torn');
    my $file = $bench->data_dir('torn') . '/entries.txt';
    sign( $url, name => 'Whole' );
    my $before = PQBench::slurp($file);

    # What a kill -9 between two writes of a large entry leaves: the first
    # part of its record (perl writes more than 8 KB in several pieces).
    my $record = main::pq_frame(
        main::gb_entry_payload_for_test( 'Torn', 'start of a long comment ' . ( 'x' x 9000 ) ) );
    for my $cut ( 100, 5000, length($record) - 10, length($record) - 1 ) {
        PQBench::write_file( $file, $before . substr $record, 0, $cut );
        is_deeply book_names($url), ['Whole'], "cut after $cut bytes: not shown";
        like $bench->get($url)->{content}, qr/One entry so far/, 'nor counted';
    }
    like sign( $url, name => 'Next' )->{content}, qr/Thank you/, 'the next signing';
    is_deeply book_names($url),    [ 'Next',  'Whole' ], 'shows only whole entries';
    is_deeply entry_names('torn'), [ 'Whole', 'Next' ],  'and the torn part is gone from the file';
};

# Runs $code with the data folder of install $name on a tmpfs of $kb KB
# (as root), else under a file-size limit (prlimit) so that writes past it
# fail the way they do on a full disk. Returns what $code returned.
sub on_small_disk {
    my ( $name, $code ) = @_;
    my $mnt = $bench->root . "/disk-$name";
    mkdir $mnt;
    my $mounted
        = $> == 0 && !system( 'mount', '-t', 'tmpfs', '-o', 'size=128k,mode=0700', 'tmpfs', $mnt );
    my $ok  = eval { $code->( $mnt, $mounted ); 1 };
    my $err = $@;
    system( 'umount', $mnt )                                                      if $mounted;
    die( ref $err eq 'HASH' ? "$err->{pq_message} ($err->{pq_detail})\n" : $err ) if !$ok;
    return;
}

subtest 'a full disk: the visitor is told the truth and a retry stores the entry once' => sub {
    on_small_disk(
        'full',
        sub {
            my ( $disk, $mounted ) = @_;
            my $url = install_with_admin(
                'full',
                DataDir          => "'$disk/data'",
                MaxCommentLength => 10_000
            );
            sign( $url, name => 'Before' );
            my $file    = "$disk/data/entries.txt";
            my $before  = PQBench::slurp($file);
            my $comment = 'A long and heartfelt comment. ' x 300;
            my $res;
            if ($mounted) {

                # Fill the disk but for a few KB, less than the entry needs.
                open my $fill, '>', "$disk/filler" or die $!;
                my $block = 'f' x 1024;
                1 while print {$fill} $block and $fill->flush;
                close $fill;
                truncate "$disk/filler", ( -s "$disk/filler" ) - 4096;
                $res = sign( $url, name => 'Full', comment => $comment );
            }
            else {
                note 'no tmpfs (not root, or mount not allowed): a file-size limit stands in';
                my $body = $bench->{http}->www_form_urlencode(
                    {   action   => 'sign',
                        name     => 'Full',
                        comment  => $comment,
                        pq_token => PQBench::form_value( $bench->get($url)->{content}, 'pq_token' )
                    }
                );
                local $SIG{XFSZ} = 'IGNORE';
                my $out = PQAttack::run_cgi( $bench, 'full',
                    {}, $body, [ 'prlimit', '--fsize=' . ( length($before) + 4096 ) ] );
                my ($status) = $out =~ /\AStatus: ([0-9]{3})/;
                $res = { status => $status, content => $out };
            }
            is $res->{status}, 503, 'the visitor gets a 503';
            like $res->{content}, qr/could not be saved just now, so nothing was stored/,
                'saying nothing was kept';
            is PQBench::slurp($file), $before, 'the file is as it was';
            is_deeply book_names($url), ['Before'], 'and nothing of it is shown';
            unlink "$disk/filler";
            like sign( $url, name => 'Full', comment => $comment )->{content}, qr/Thank you/,
                'a retry';
            is_deeply entry_names("$disk/data"), [ 'Before', 'Full' ], 'stores it once';
        }
    );
};

subtest 'signings racing the admin\'s deletes lose nothing else' => sub {
    my $url = install_with_admin('race');
    sign( $url, name => "old$_" ) for 1 .. 12;
    my $cookie = log_in($url);
    my ( undef, $entry ) = admin_view( $url, $cookie );
    my @old = sort grep {/\Aold/} keys %{$entry};
    is scalar @old, 10, 'the first page of old entries';
    my @results = $bench->parallel(
        5,
        sub {
            my ($n) = @_;
            if ( $n == 0 ) {
                my $done = 0;
                for my $name (@old) {
                    $done++ if delete_entry( $url, $cookie, $entry->{$name} )->{status} == 303;
                }
                return $done;
            }
            my $ok = 0;
            for my $k ( 1 .. 12 ) {
                $ok++
                    if sign( $url, name => "new$n-$k", comment => 'y' x 800 )->{content}
                    =~ /Thank you/;
            }
            return $ok;
        }
    );
    is_deeply \@results, [ 10, (12) x 4 ], 'every delete and every signing went through';
    my $text  = PQBench::slurp( $bench->data_dir('race') . '/entries.txt' );
    my @names = @{ entry_names('race') };
    is_deeply [ sort grep {/\Aold/} @names ],
        [ sort grep { !$entry->{$_} } map {"old$_"} 1 .. 12 ],
        'exactly the deleted entries are gone';
    is scalar( grep {/\Anew/} @names ), 48, 'all new entries are kept';
    is scalar( grep { !defined main::pq_unframe($_) } split /\n/, $text ), 0, 'every record whole';
    like $bench->get($url)->{content}, qr/50 entries so far/, 'and counted right';
};

done_testing();

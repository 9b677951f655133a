#!/usr/bin/perl
# What every form script must do, run for each kind that takes a post, over
# real HTTP: it shows its form page (labelled fields, token, honeypot,
# styled from the settings), compiles cleanly, refuses hostile requests,
# guards its form (token, honeypot, the page it came from, single use),
# sends its headers, keeps the log readable, cuts off a slow body, does the
# right thing when sendmail fails, loses nothing under parallel posts, and
# works under perl -T (the search too). What is special to a kind stays in
# its own test file.
#
# A kind adds one row to %KIND:
#   fields   what a good post holds (a "%s" becomes a marker of letters
#            unique to the post; put it in one field that is stored or
#            mailed as typed)
#   open     settings that switch the kind's own limits off
#   limit    the setting of its per-visitor limit
#   done     what the page says when a post went through
#   arrived  sub ($bench, $install name, $marker): how many posts with the
#            marker arrived (mailed or stored)
#   failing  [status, text] when sendmail fails, or undef for no mail
#   body     [max_body, max_fields] of its pq_read_form
#   form     the form name its tokens are signed for (default: the kind)
#   kept     the field whose text a refusal must show again (default: name)
#   page     the query of the page with that form (default: the script's own)
#   title    the title of that page
#   labelled the fields of that form, in order, each with its label
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use File::Find ();
use IO::Socket::INET;
use Time::HiRes ();
use PQBench;
use PQAttack;

sub mailed {
    my ( $bench, $name, $marker ) = @_;
    return scalar grep { index( $_->raw, $marker ) >= 0 } $bench->mails;
}

# Occurrences of the marker in the files of the install's data folder.
sub stored {
    my ( $bench, $name, $marker ) = @_;
    my $count = 0;
    File::Find::find(
        sub {
            return if !-f $_;
            my @hits = PQBench::slurp($_) =~ /\Q$marker\E/g;
            $count += @hits;
        },
        $bench->data_dir($name)
    );
    return $count;
}

my %KIND = (
    feedback => {
        fields   => { name => 'Ann Example', email => 'ann@example.org', message => 'Hello %s' },
        open     => { MaxPostsPerClient => 0 },
        limit    => 'MaxPostsPerClient',
        done     => 'Thank you',
        arrived  => \&mailed,
        failing  => [ 200,    'has been received' ],
        body     => [ 65_536, 10 ],
        title    => 'Feedback - Hill Farm Shop',
        labelled => [qw(name email subject message)],
    },
    referral => {
        fields => { name => 'Ann Example', email => 'ann@example.org', friend => '%s@example.net' },
        open   => { MaxPostsPerClient => 0, MaxMailsPerFriend => 0,    MaxPostsPerSender => 0 },
        limit    => 'MaxPostsPerClient',
        done     => 'Thank you',
        arrived  => \&mailed,
        failing  => [ 500,  'could not be sent right now' ],
        body     => [ 8192, 8 ],
        title    => 'Recommend Hill Farm Shop to a friend - Hill Farm Shop',
        labelled => [qw(name email friend)],
    },
    guestbook => {
        fields   => { action => 'sign', name => 'Ann Example', comment => 'Lovely farm %s' },
        open     => { MaxEntriesPerClient => 0 },
        limit    => 'MaxEntriesPerClient',
        done     => 'Thank you',
        arrived  => \&stored,
        failing  => [ 200,    'Thank you' ],
        body     => [ 32_768, 12 ],
        title    => 'Guestbook - Hill Farm Shop',
        labelled => [qw(name email homepage comment)],
    },
    msgboard => {
        fields =>
            { action => 'post', name => 'Ann Example', subject => 'Jam', body => 'Oranges %s' },
        open     => { MaxPostsPerClient => 0 },
        limit    => 'MaxPostsPerClient',
        done     => 'Thank you',
        arrived  => \&stored,
        failing  => undef,
        body     => [ 65_536, 14 ],
        title    => 'Hill Farm Talk - Hill Farm Shop',
        labelled => [qw(name subject body)],
    },
);

$KIND{maillist} = {
    fields   => { action => 'subscribe', email => '%s@example.org', agree => 1 },
    open     => { MaxRequestsPerClient => 0, MaxRequestsPerAddress => 0 },
    limit    => 'MaxRequestsPerClient',
    done     => 'A mail is on its way',
    arrived  => \&mailed,
    failing  => [ 200,     'could not be sent just now' ],
    body     => [ 176_384, 16 ],
    kept     => 'email',
    title    => 'Mailing list - Hill Farm Shop',
    labelled => ['email'],
};

# Member Login's post that mails: signing up.
$KIND{login} = {
    fields => {
        action => 'register',
        user   => 'u%s',
        email  => '%s@example.org',
        agree  => 1
    },
    open     => { MaxRequestsPerClient => 0, MaxMailsPerAddress => 0 },
    limit    => 'MaxRequestsPerClient',
    done     => 'A mail is on its way',
    arrived  => \&mailed,
    failing  => [ 200,    'could not be sent just now' ],
    body     => [ 16_384, 16 ],
    form     => 'register',
    kept     => 'user',
    page     => '?register=1',
    title    => 'Become a member - Hill Farm Shop',
    labelled => [qw(user email)],
};

sub form_of { return $KIND{ $_[0] }{form} || $_[0] }

# What a refusal shows again in the kind's kept field, for a post's marker.
sub kept_value {
    my ( $kind, $mark ) = @_;
    my $field = $KIND{$kind}{kept} || 'name';
    ( my $value = $KIND{$kind}{fields}{$field} ) =~ s/%s/$mark/g;
    return ( $field, $value );
}

my $bench  = PQBench->start;
my $marker = 'aaa';

# A post as the kind's own form sends it: its fields with a fresh marker
# and a token old enough; %over replaces (undef: leaves out) fields,
# headers => {..} goes with the request, mark => .. names the marker.
# Returns (response, marker).
sub post {
    my ( $kind, $name, $url, %over ) = @_;
    my $mark    = defined $over{mark} ? delete $over{mark} : 'zq' . ++$marker;
    my $headers = delete $over{headers};
    my %form    = %{ $KIND{$kind}{fields} };
    s/%s/$mark/g for values %form;
    my $res = $bench->post(
        $url, { %form, %over },
        aged    => [ $name, form_of($kind) ],
        headers => $headers
    );
    return ( $res, $mark );
}

for my $kind ( sort keys %KIND ) {
    my $row     = $KIND{$kind};
    my $url     = $bench->install( $kind, settings => { %{ $row->{open} }, MaxPostsGlobal => 0 } );
    my $arrived = sub { $row->{arrived}->( $bench, $kind, $_[0] ) };

    subtest "$kind: the form page" => sub {
        my $page = $bench->get( $url . ( $row->{page} || q{} ) );
        is $page->{status}, 200, 'shown';
        my $html = $page->{content};
        like $html, qr/\A<!DOCTYPE html>\n<html lang="en">/, 'HTML5';
        like $html, qr/<meta name="viewport" content="width=device-width, initial-scale=1">/,
            'viewport for phones';
        like $html, qr/<title>\Q$row->{title}\E<\/title>/, 'title with the site name';
        like $html,
            qr/background:#FFFFF0;color:#202020;font-family:Verdana, Arial, Helvetica, sans-serif;font-size:14px;text-align:left/,
            'styled from the settings';
        like $html, qr/<form method="post" action="\Q$url\E"/, 'posts to its own URL';
        my @labelled = $html
            =~ /<label for="([^"]+)">[^<]+<\/label>\n<(?:input|textarea)[^>]* id="\1" name="\1"/g;
        is_deeply \@labelled, $row->{labelled}, 'each field with its label, in order';
        ok defined PQBench::form_value( $html, 'pq_token' ), 'carries a token';
        like $html,
            qr/class="pq-hp" aria-hidden="true"><label for="pq_website">[^<]+<\/label><input type="text" id="pq_website" name="pq_website" value="" tabindex="-1"/,
            'carries a hidden honeypot';
        like $html, qr{<a href="\Q${\ $bench->base_url }\E">Back to Hill Farm Shop</a>},
            'links home';
        is sprintf( '%o', ( stat $bench->data_dir($kind) )[2] & oct 777 ), '700',
            'the data folder made, the owner\'s alone';
    };

    subtest "$kind: perl -wc and perlcritic" => sub {
        my $script = $bench->script_path($kind);
        my $out    = PQBench::capture( $^X, '-wc', $script );
        like $out,   qr/syntax OK\s*\z/,                          'perl -wc';
        unlike $out, qr/redeclared|used only once|possible typo/, 'no warnings';
    SKIP: {
            skip 'perlcritic not installed', 1 if !-x '/usr/bin/perlcritic';
            is PQBench::capture( '/usr/bin/perlcritic', '--exclude',
                'TestingAndDebugging::RequireUseStrict', $script ),
                "$script source OK\n", 'perlcritic at its default severity';
        }
    };

    subtest "$kind: hostile requests" => sub {
        my ( $max_body, $max_fields ) = @{ $row->{body} };
        my $token = $bench->aged_token( $kind, form_of($kind), 10 );
        my $good  = $bench->{http}->www_form_urlencode( { %{ $row->{fields} } } );
        my @cases = (
            [   'oversize body',
                sub { $bench->post_raw( $url, 'name=' . ( 'x' x $max_body ) ) },
                413, 'The form is too large'
            ],
            [   'too many fields',
                sub {
                    $bench->post_raw( $url, join q{&}, map {"f$_=1"} 0 .. $max_fields );
                },
                400,
                'too many fields'
            ],
            [   'bad UTF-8',
                sub { $bench->post_raw( $url, "$good&name=%FF%FE" ) },
                400,
                'not valid UTF-8'
            ],
            [ 'a NUL', sub { $bench->post_raw( $url, "name=a%00b&$good" ) }, 400, 'NUL' ],
            [   'text/plain',
                sub { $bench->post_raw( $url, $good, 'text/plain' ) },
                400,
                'not sent in the expected format'
            ],
            [   'PUT',
                sub { $bench->request( 'PUT', $url, { content => $good } ) },
                405,
                'not supported here'
            ],
            [   'DELETE',
                sub { $bench->request( 'DELETE', $url, { content => $good } ) },
                405,
                'not supported here'
            ],
            [   'GET with the fields',
                sub { $bench->get("$url?$good&pq_website=&pq_token=$token") },
                200,
                '<form'
            ],
        );
        $bench->clear_mails;
        for my $case (@cases) {
            my ( $label, $request, $status, $text ) = @{$case};
            my $res = $request->();
            is $res->{status}, $status, "$label: $status";
            like $res->{content}, qr/\Q$text\E/, "$label: says so";
            unlike $res->{content}, qr/\Q$row->{done}\E|\bat \S+ line \d+/,
                "$label: not taken, no internals shown";
        }
        is scalar( () = $bench->mails ), 0, 'no mail for any of them';
    };

    subtest "$kind: the guards of a post" => sub {
        my $fresh = PQBench::form_value( $bench->get( $url . ( $row->{page} || q{} ) )->{content},
            'pq_token' );
        my $form = form_of($kind);
        ( my $forged = $bench->aged_token( $kind, $form, 10 ) ) =~ s/.\z/$& eq 'a' ? 'b' : 'a'/e;
        my @cases = (
            [ 'no token (a pasted form)', 200, $row->{done}, 1, pq_token => undef ],
            [   'a token past its age',
                200, $row->{done}, 1, pq_token => $bench->aged_token( $kind, $form, 90_000 )
            ],
            [   'a token of another address',
                200, $row->{done}, 1,
                pq_token => $bench->aged_token( $kind, $form, 10, '192.0.2.7' )
            ],
            [   'from the site\'s own page', 200,
                $row->{done},                1,
                headers => { Origin => $bench->base_url =~ s{/\z}{}r }
            ],
            [ 'too quick',      200, 'That was very quick',     0, pq_token => $fresh ],
            [ 'a forged token', 403, 'changed on its way here', 0, pq_token => $forged ],
            [   'another form\'s token',
                403, 'changed on its way here',
                0,   pq_token => $bench->aged_token( $kind, 'other', 10 )
            ],
            [   'the honeypot filled',
                400, 'filled in as if by a program',
                0,   pq_website => 'http://spam.example/'
            ],
            [ 'the honeypot missing', 400, 'filled in as if by a program', 0, pq_website => undef ],
            [   'from another site',
                403, 'not part of this site',
                0,   headers => { Origin => 'http://evil.example' }
            ],
            [   'from another site, by its Referer',
                403, 'not part of this site',
                0,   headers => { Referer => 'http://evil.example/page.html' }
            ],
        );
        for my $case (@cases) {
            my ( $label, $status, $text, $arrivals, %over ) = @{$case};
            my ( $res, $mark ) = post( $kind, $kind, $url, %over );
            is $res->{status}, $status, "$label: $status";
            like $res->{content}, qr/\Q$text\E/, "$label: says so";
            is $arrived->($mark), $arrivals,
                $arrivals ? "$label: arrived" : "$label: nothing arrived";
            next if $arrivals;
            like $res->{content}, qr/<div class="pq-notice" role="status">/, "$label: as a note";
            my ( $field, $value ) = kept_value( $kind, $mark );
            is PQBench::form_value( $res->{content}, $field ), $value, "$label: the text kept";
        }

        my $once = $bench->aged_token( $kind, $form, 10 );
        my ( $res, $mark ) = post( $kind, $kind, $url, pq_token => $once );
        like $res->{content}, qr/\Q$row->{done}\E/, 'a token the first time';
        my @home = $res->{content} =~ /href="\Q${\ $bench->base_url }\E"/g;
        is scalar @home, 1, 'the answer links the home page once';
        ( $res, my $again ) = post( $kind, $kind, $url, pq_token => $once );
        is $res->{status}, 409, 'the same token again: 409';
        like $res->{content}, qr/This form has been sent once already/, 'says so';
        is $arrived->($again), 0, 'and the second did not arrive';
    };

    subtest "$kind: response headers" => sub {
        my $page = $bench->get($url);
        is $page->{headers}{'x-frame-options'}, 'DENY', 'X-Frame-Options';
        my $csp = $page->{headers}{'content-security-policy'};
        like $csp, qr/(?:\A|; )form-action 'self'(?: [^;]*)?(?:;|\z)/, "CSP form-action 'self'";
        like $csp, qr/(?:\A|; )base-uri 'none'(?:;|\z)/,               "CSP base-uri 'none'";
        like $csp, qr/frame-ancestors 'none'/,                         'CSP frame-ancestors';
        is $bench->request( 'PUT', $url )->{headers}{allow}, 'GET, HEAD, POST', '405 with Allow';

        my $tight = $bench->install(
            $kind,
            as       => "$kind-tight",
            settings => { %{ $row->{open} }, $row->{limit} => 1 }
        );
        $bench->get($tight);
        post( $kind, "$kind-tight", $tight );
        my ( $res, $mark ) = post( $kind, "$kind-tight", $tight );
        is $res->{status}, 429, 'over the limit: 429';
        like $res->{headers}{'retry-after'} // q{}, qr/\A[1-9][0-9]*\z/, 'with Retry-After';
        ok $res->{headers}{'retry-after'} <= 86_400, 'a wait within the limit\'s window';
        my ( $field, $value ) = kept_value( $kind, $mark );
        is PQBench::form_value( $res->{content}, $field ), $value, 'the text kept';
    };

    subtest "$kind: log lines hold no control characters" => sub {

        # lighttpd (like Apache) refuses control characters in a header,
        # so those are handed to the script as a laxer server would.
        my @cases = (
            [ 'a terminal escape in the Origin', "http://evil.example\e[2J\e]0;x\a", 'cgi' ],
            [   'a line separator in the Origin', "http://evil.example\xe2\x80\xa8next line",
                'http'
            ],
            [ 'a backslash escape look-alike', 'http://evil.example\\x{1b}', 'http' ],
        );
        my $path = PQAttack::path_of($url);
        my $body = $bench->{http}->www_form_urlencode( { %{ $row->{fields} }, pq_website => q{} } );
        for my $case (@cases) {
            my ( $label, $origin, $via ) = @{$case};
            my $status;
            if ( $via eq 'cgi' ) {
                my $out = PQAttack::run_cgi( $bench, $kind, { HTTP_ORIGIN => $origin }, $body );
                ($status) = $out =~ /\AStatus: ([0-9]{3})/;
            }
            else {
                ($status) = PQAttack::raw_http( $bench,
                          "POST $path HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                        . "Origin: $origin\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        . 'Content-Length: '
                        . length($body)
                        . "\r\n\r\n$body" );
            }
            is $status, 403, "$label: held back";
        }
        my ($lines) = join "\n", grep {/^\Q$kind.cgi\E: post held back: sent from another site/}
            split /\n/, $bench->error_log;
        like $lines,   qr/\\x\{1b\}\[2J\\x\{1b\}\]0;x\\x\{7\}/,  'escapes written as \\x{..}';
        like $lines,   qr/\\x\{e2\}\\x\{80\}\\x\{a8\}next line/, 'so is a separator';
        like $lines,   qr/example\\x\{5c\}x\{1b\}/,              'and a backslash';
        unlike $lines, qr/[^\x20-\x7e\n]/,                       'nothing else';
    };

    if ( $row->{failing} ) {
        subtest "$kind: a failing sendmail" => sub {
            my ( $status, $text ) = @{ $row->{failing} };
            $bench->sendmail_fails(1);
            my ( $res, $mark ) = post( $kind, $kind, $url );
            $bench->sendmail_fails(0);
            is $res->{status}, $status, "answered $status";
            like $res->{content},   qr/\Q$text\E/,                     'saying what became of it';
            like $bench->error_log, qr/fake-sendmail failed: exit 75/, 'the log says why';
        };

        subtest "$kind: an Admin Email it cannot use is reported at once" => sub {
            my $bad = $bench->install(
                $kind,
                as  => "$kind-badaddr",
                set => { AdminEmail => "owner\@$kind-shop, office at $kind-shop.example" }
            );
            is $bench->get($bad)->{status}, 200, 'a visit';
            my @lines = grep {/^\Q$kind.cgi\E: settings: Admin Email holds '/} split /\n/,
                $bench->error_log;
            is scalar @lines, 2, 'the log names each unusable address';
            my $check = $bench->check_page($bad)->{content};
            like $check,
                qr/&quot;owner\@\Q$kind\E-shop&quot; is not an address mail can be sent to/,
                'so does the check page';
            like $check, qr/There is no address to send mail to/, 'and says none is left';
        };
    }

    subtest "$kind: under perl -T" => sub {
        my $name    = "$kind-taint";
        my $tainted = $bench->install(
            $kind,
            as       => $name,
            taint    => 1,
            settings => { %{ $row->{open} }, MaxPostsGlobal => 0 }
        );
        my $page = $bench->get( $tainted . ( $row->{page} || q{} ) );
        is $page->{status}, 200, 'the form page';
        my ( $res, $mark ) = post( $kind, $name, $tainted );
        is $res->{status}, 200, 'a post';
        like $res->{content}, qr/\Q$row->{done}\E/, 'taken';
        is $row->{arrived}->( $bench, $name, $mark ), 1,   'and arrived';
        is $bench->check_page($tainted)->{status},    200, 'the check page';
        unlike $bench->error_log, qr/Insecure|-T" is on the/, 'no taint complaint in the log';
    };

    subtest "$kind: parallel posts lose nothing" => sub {
        my ( $clients, $each ) = ( 6, 8 );
        my @results = $bench->parallel(
            $clients,
            sub {
                my ($client) = @_;
                my @marks;
                for my $n ( 1 .. $each ) {
                    my ( $res, $mark )
                        = post( $kind, $kind, $url, pq_token => undef, mark => "zp${client}n$n" );
                    push @marks, $mark if $res->{content} =~ /\Q$row->{done}\E/;
                }
                return join q{ }, @marks;
            }
        );
        my @marks = map { split / / } grep {defined} @results;
        is scalar @marks, $clients * $each, 'every post taken';
        is scalar( grep { $arrived->($_) == 1 } @marks ), scalar @marks,
            'each arrived exactly once';
    };
}

subtest 'search: under perl -T' => sub {
    PQBench::write_file( $bench->docroot . '/taint.html',
        '<title>Taint</title><p>Quinces from the orchard.</p>' );
    my $url = $bench->install( 'search', as => 'search-taint', taint => 1 );
    like $bench->get("$url?q=quinces")->{content}, qr/1 page found/, 'a search reads the pages';
    my $built;
    for ( 1 .. 400 ) {
        last if $built = -s $bench->data_dir('search-taint') . '/index';
        Time::HiRes::sleep(0.05);
    }
    ok $built, 'and leaves an index built in the background';
    like $bench->get("$url?q=quinces")->{content}, qr/1 page found/, 'which the next search uses';
    is $bench->check_page($url)->{status}, 200, 'the check page';
    unlike $bench->error_log, qr/Insecure|-T" is on the/, 'no taint complaint in the log';
};

subtest 'a slow body is cut off' => sub {
    my $streaming = PQBench->start( stream_body => 1 );

    # Every kind with a short deadline, and one with the shipped one, which
    # must end the read before the servers' own timeouts hold a process.
    for my $case ( ( map { [ $_, 2 ] } sort keys %KIND ), [ 'feedback', undef ] ) {
        my ( $kind, $seconds ) = @{$case};
        my $url = $streaming->install(
            $kind,
            as => defined $seconds ? $kind : "$kind-default",
            defined $seconds ? ( settings => { FormReadSeconds => $seconds } ) : ()
        );
        $streaming->get($url);
        my $sock = IO::Socket::INET->new(
            PeerAddr => '127.0.0.1',
            PeerPort => $streaming->port,
            Timeout  => 20
        ) or die "connect: $!";
        my $path = PQAttack::path_of($url);
        print {$sock} "POST $path HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            . "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1000\r\n\r\nname=";
        my $start  = Time::HiRes::time();
        my $answer = q{};
        local $SIG{ALRM} = sub { die "no answer\n" };
        alarm 20;
        eval {
            while ( my $line = <$sock> ) { $answer .= $line }
            1;
        };
        alarm 0;
        my $took = Time::HiRes::time() - $start;
        like $answer, qr{\AHTTP/1\.[01] 408 }, "$kind: 408";
        ok $took < ( defined $seconds ? 8 : 12 ), sprintf '%s: within the deadline (%.1f s)',
            $kind, $took;
        close $sock;
    }
};

done_testing;

#!/usr/bin/perl
# Each generated script's form page (GET) and a valid post (POST, its mail
# to a shell recorder) against a hello-world Perl CGI on the same lighttpd:
#
#   perl bench/cgi/cgi_bench.pl [ROUNDS]     (default 31)
#
# Every kind with a manifest under scripts/ is measured; one whose script
# cannot be made yet is reported as not available. The post is built from
# the form the GET page carries (its hidden fields as given, the honeypot
# empty, plausible text in the rest), with a fresh token each time and the
# script's limits switched off, so every post is accepted.
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../../t/lib", "$FindBin::Bin/../lib";
use IO::Socket::INET ();
use PQBench;
use PQFigures   qw(figure unavailable paired);
use Time::HiRes qw(time);

my $rounds = $ARGV[0] || 31;
my %target = ( GET => 3, POST => 4 );
die "no build with perl-qorver-compile found (set PQ_BUILD_DIR)\n" if !PQBench::find_build();

my $repo  = PQBench::repo_dir();
my $bench = PQBench->start;
my $port  = $bench->port;
my $spool = $bench->root . '/spool';

my $hello_dir = $bench->docroot . '/cgi-bin/hello';
PQBench::write_file( "$hello_dir/hello.cgi", PQBench::slurp("$FindBin::Bin/hello.cgi") );
chmod 0755, "$hello_dir/hello.cgi";
my $hello = '/cgi-bin/hello/hello.cgi';

# One request on a fresh connection, as a browser's first one would be.
# Returns (status, body, seconds).
sub request {
    my ( $method, $path, $body, $type ) = @_;
    my $head = "$method $path HTTP/1.0\r\nHost: 127.0.0.1:$port\r\n";
    if ( defined $body ) {
        $head .= "Content-Type: $type\r\nContent-Length: " . length($body) . "\r\n";
        $head .= "Origin: http://127.0.0.1:$port\r\nReferer: http://127.0.0.1:$port$path\r\n";
    }
    my $start = time;
    my $sock  = IO::Socket::INET->new( PeerAddr => '127.0.0.1', PeerPort => $port, Proto => 'tcp' )
        or die "connect: $!\n";
    binmode $sock;
    print {$sock} $head, "\r\n", defined $body ? $body : q{};
    my $reply = do { local $/ = undef; <$sock> };
    my $took  = time - $start;
    close $sock;
    $reply = q{} if !defined $reply;
    my ($status)  = $reply =~ m{\AHTTP/1\.[01] (\d{3})};
    my ($content) = $reply =~ /\r\n\r\n(.*)\z/s;
    return ( $status || 0, defined $content ? $content : q{}, $took );
}

sub unescape {
    my ($text) = @_;
    return PQBench::html_unescape($text);
}

sub attrs {
    my ($tag) = @_;
    my %attr;
    while ( $tag =~ /([a-zA-Z-]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g ) {
        $attr{ lc $1 } = unescape( defined $2 ? $2 : defined $3 ? $3 : defined $4 ? $4 : q{} );
    }
    return \%attr;
}

my $serial = 0;

# A number as letters (names take no digits): 1 a, 26 z, 27 ba.
sub letters {
    my ($n) = @_;
    my $text = q{};
    do { $text = chr( ord('a') + $n % 26 ) . $text; $n = int( $n / 26 ) } while $n;
    return ucfirst $text;
}

# The fields of the page's first POST form, filled as a visitor would.
sub filled_form {
    my ($html)   = @_;
    my ($form)   = $html =~ m{(<form\b[^>]*method="post"[^>]*>.*?</form>)}is or return;
    my ($action) = $form =~ m{\A<form\b[^>]*\baction="([^"]*)"}i;
    $serial++;
    my @pairs;
    while ( $form =~ m{<(input|textarea|select)\b([^>]*)>}gi ) {
        my ( $element, $attr ) = ( lc $1, attrs($2) );
        my $name = $attr->{name};
        next if !defined $name || $name eq q{};
        my $type = lc( $attr->{type} || ( $element eq 'input' ? 'text' : $element ) );
        my $value;
        if    ( $type eq 'hidden' ) { $value = $attr->{value} }
        elsif ( $type eq 'submit' ) { $value = $attr->{value} }
        elsif ( $type eq 'checkbox' || $type eq 'radio' ) {
            next if !exists $attr->{required};
            $value = defined $attr->{value} ? $attr->{value} : 'on';
        }
        elsif ( ( $attr->{tabindex} || q{} ) eq '-1' ) { $value = q{} }
        elsif ( $type eq 'email' || $name =~ /mail/i ) {
            $value = lc( $name =~ s/[^A-Za-z]//gr ) . "$serial\@example.org";
        }
        elsif ( $type eq 'url' || $name =~ /url|home|site/i ) { $value = 'http://example.org/' }
        elsif ( $type eq 'password' )                         { $value = 'a long enough password' }
        elsif ( $type eq 'textarea' ) { $value = "Hello from the benchmark.\nLine two." }
        elsif ( $type eq 'select' )   { next }
        else                          { $value = 'Ann ' . letters($serial) }
        push @pairs, [ $name, defined $value ? $value : q{} ];
    }
    my $body = join '&', map {
        my ( $n, $v ) = @{$_};
        utf8::encode($v);
        $v =~ s/([^A-Za-z0-9_.~-])/sprintf '%%%02X', ord $1/ge;
        "$n=$v"
    } @pairs;
    return ( $action, $body );
}

# Limits off and no waiting before a post: the bench posts as fast as it can.
sub unlimited_settings {
    my ($name) = @_;
    my $text = PQBench::slurp( $bench->script_path($name) );
    my %set;
    $set{$1} = 0 while $text =~ /^my \$(FormMinSeconds|Max\w*(?:Per\w+|Global))\s*=\s*[\d_]+;/mg;
    $bench->edit_settings( $name, %set ) if %set;
    return;
}

my @kinds;
{
    opendir my $dh, "$repo/scripts" or die "scripts: $!\n";
    @kinds = sort grep { /\A[a-z]+\z/ && -f "$repo/scripts/$_/manifest" } readdir $dh;
}
my %all = map { $_ => 1 } qw(feedback referral maillist search msgboard guestbook login);

for my $kind ( sort keys %all ) {
    if ( !grep { $_ eq $kind } @kinds ) {
        unavailable( "$kind form GET vs hello-world CGI",   'no script yet' );
        unavailable( "$kind valid POST vs hello-world CGI", 'no script yet' );
        next;
    }
    my $url = eval {
        $bench->install( $kind, set => { SendmailPath => "$FindBin::Bin/record-sendmail" } );
    };
    if ( !$url ) {
        unavailable( "$kind form GET vs hello-world CGI", 'the script cannot be made' );
        next;
    }
    unlimited_settings($kind);
    my ($path) = $url =~ m{\Ahttp://[^/]+(/.*)\z};

    my ( $status, $page ) = request( 'GET', $path );
    if ( $status != 200 ) {
        unavailable( "$kind form GET vs hello-world CGI", "the page answers $status" );
        next;
    }
    my ( $ours, $base ) = paired(
        $rounds,
        sub { ( request( 'GET', $path ) )[2] },
        sub { ( request( 'GET', $hello ) )[2] }
    );
    figure( "$kind form GET vs hello-world CGI", $ours, $base, 'ms', $target{GET} );

    my ( $action, $probe ) = filled_form($page);
    if ( !defined $probe ) {
        PQFigures::not_applicable( "$kind valid POST vs hello-world CGI",
            'its page has no form to post' );
        next;
    }
    my $post_path = defined $action && $action =~ m{\A/} ? $action : $path;
    $post_path =~ s{\Ahttp://[^/]+}{};
    my $refused    = 0;
    my $mails      = () = glob "$spool/mail.*";
    my $timed_post = sub {
        my ( undef, $form ) = request( 'GET', $path );
        my ( undef, $body ) = filled_form($form);
        my ( $code, $answer, $took ) =
            request( 'POST', $post_path, $body, 'application/x-www-form-urlencoded' );
        if ( ( $code != 200 && $code != 303 ) || $answer =~ /class="pq-errors?"/ ) {
            $refused++;
            print {*STDERR} "$kind post refused ($code): $body\n$answer\n" if $ENV{PQ_BENCH_DEBUG};
        }
        return $took;
    };
    my $timed_hello = sub {
        return ( request( 'POST', $hello, $probe, 'application/x-www-form-urlencoded' ) )[2];
    };
    ( $ours, $base ) = paired( $rounds, $timed_post, $timed_hello );
    my $sent = ( () = glob "$spool/mail.*" ) - $mails;
    my $note = $refused ? "$refused of $rounds posts refused" : "$sent mails recorded";
    figure( "$kind valid POST vs hello-world CGI",
        $ours, $base, 'ms', $target{POST}, $note, $refused > 0 );
}

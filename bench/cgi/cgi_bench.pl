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
# script's limits as shipped: each post comes from a loopback address of its
# own (127.0.1.N, as many visitors would) with a form fetched from there a
# little longer ago than the form's minimum time. The log-in kind's post is
# a registered, activated member logging in with the right password. Each
# figure notes the spread of the per-round ratios (quartiles).
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../../t/lib", "$FindBin::Bin/../lib";
use IO::Socket::INET ();
use PQBench;
use PQFigures   qw(figure unavailable paired);
use Time::HiRes qw(time);

my $rounds = $ARGV[0] || 31;
my %target = ( GET => 2, POST => 2.5, LOGIN => 25 );
die "no build with perl-qorver-compile found (set PQ_BUILD_DIR)\n" if !PQBench::find_build();

my $repo  = PQBench::repo_dir();
my $bench = PQBench->start;
my $port  = $bench->port;
my $spool = $bench->root . '/spool';

my $hello_dir = $bench->docroot . '/cgi-bin/hello';
PQBench::write_file( "$hello_dir/hello.cgi", PQBench::slurp("$FindBin::Bin/hello.cgi") );
chmod 0755, "$hello_dir/hello.cgi";
my $hello = '/cgi-bin/hello/hello.cgi';

# One request on a fresh connection, as a browser's first one would be,
# from the loopback address $from (default 127.0.0.1). Returns (status,
# body, seconds).
sub request {
    my ( $method, $path, $body, $type, $from ) = @_;
    my $head = "$method $path HTTP/1.0\r\nHost: 127.0.0.1:$port\r\n";
    if ( defined $body ) {
        $head .= "Content-Type: $type\r\nContent-Length: " . length($body) . "\r\n";
        $head .= "Origin: http://127.0.0.1:$port\r\nReferer: http://127.0.0.1:$port$path\r\n";
    }
    my $start = time;
    my $sock  = IO::Socket::INET->new(
        PeerAddr  => '127.0.0.1',
        PeerPort  => $port,
        LocalAddr => $from || '127.0.0.1',
        Proto     => 'tcp'
    ) or die "connect: $!\n";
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
        elsif ( $type eq 'select' )   {next}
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

# The member the log-in posts are made for: registered and activated, as
# the script itself stores one, with a hash of the script's own method.
my ( $MEMBER, $MEMBER_PASSWORD ) = ( 'benchmember', 'the member password 1' );

sub add_member {
    my ($name) = @_;
    PQBench::load_lib(qw(base store guard password));
    my $hash = main::pq_hash_password($MEMBER_PASSWORD);
    PQBench::write_file( $bench->data_dir($name) . '/accounts.txt',
        join( "\t", $MEMBER, "$MEMBER\@example.org", $hash, 'active', time, 0 ) . "\n" );
    return;
}

# The quartiles of the per-round ratios, as a note.
sub spread {
    my ( $ours, $base ) = @_;
    my @r = sort { $a <=> $b } map { $ours->[$_] / $base->[$_] } 0 .. $#{$ours};
    return sprintf 'IQR %.2f-%.2fx', $r[ int( $#r / 4 ) ], $r[ int( 3 * $#r / 4 ) ];
}

# Paired rounds as PQFigures::paired, keeping every round for the spread.
sub paired_spread {
    my ( $rounds, $ours, $base ) = @_;
    my ( @o, @b );
    my @sides = ( [ $ours, \@o ], [ $base, \@b ] );
    for my $round ( 1 .. $rounds ) {
        for my $side ( $round % 2 ? @sides : reverse @sides ) {
            push @{ $side->[1] }, $side->[0]->($round);
        }
    }
    return ( 1000 * PQFigures::median(@o), 1000 * PQFigures::median(@b), spread( \@o, \@b ) );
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
    my ($path) = $url =~ m{\Ahttp://[^/]+(/.*)\z};
    $bench->get($url);    # the data folder and its key
    add_member($kind) if $kind eq 'login';

    my ( $status, $page ) = request( 'GET', $path );
    if ( $status != 200 ) {
        unavailable( "$kind form GET vs hello-world CGI", "the page answers $status" );
        next;
    }
    my ( $ours, $base, $spread ) = paired_spread(
        $rounds,
        sub { ( request( 'GET', $path ) )[2] },
        sub { ( request( 'GET', $hello ) )[2] }
    );
    figure( "$kind form GET vs hello-world CGI", $ours, $base, 'ms', $target{GET}, $spread );

    my ( $action, $probe ) = filled_form($page);
    if ( !defined $probe ) {
        PQFigures::not_applicable( "$kind valid POST vs hello-world CGI",
            'its page has no form to post' );
        next;
    }
    my $post_path = defined $action && $action =~ m{\A/} ? $action : $path;
    $post_path =~ s{\Ahttp://[^/]+}{};

    # Every round's form, fetched first from the address that will post
    # it; then a wait past the form's minimum time.
    my @forms;
    for my $round ( 1 .. $rounds ) {
        my $from = "127.0.1.$round";
        my ( undef, $form ) = request( 'GET', $path, undef, undef, $from );
        my ( undef, $body ) = filled_form($form);
        if ( $kind eq 'login' ) {
            ( my $typed = $MEMBER_PASSWORD ) =~ s/ /+/g;
            $body                            =~ s/(?:\A|&)\Kwho=[^&]*/who=$MEMBER/;
            $body                            =~ s/(?:\A|&)\Kpassword=[^&]*/password=$typed/;
        }
        push @forms, [ $from, $body ];
    }
    my ($min) = PQBench::slurp( $bench->script_path($kind) ) =~ /^my \$FormMinSeconds\s*=\s*(\d+)/m;
    sleep 1 + ( $min || 0 );

    my $refused    = 0;
    my $mails      = () = glob "$spool/mail.*";
    my $timed_post = sub {
        my ( $from, $body ) = @{ $forms[ $_[0] - 1 ] };
        my ( $code, $answer, $took )
            = request( 'POST', $post_path, $body, 'application/x-www-form-urlencoded', $from );
        if ( ( $code != 200 && $code != 303 ) || $answer =~ /class="pq-errors?"/ ) {
            $refused++;
            print {*STDERR} "$kind post refused ($code): $body\n$answer\n" if $ENV{PQ_BENCH_DEBUG};
        }
        return $took;
    };
    my $timed_hello = sub {
        return ( request( 'POST', $hello, $probe, 'application/x-www-form-urlencoded' ) )[2];
    };
    ( $ours, $base, $spread ) = paired_spread( $rounds, $timed_post, $timed_hello );
    my $sent = ( () = glob "$spool/mail.*" ) - $mails;
    my $note
        = $refused         ? "$refused of $rounds posts refused"
        : $kind eq 'login' ? "$rounds members logged in"
        :                    "$sent mails recorded";
    my $what = $kind eq 'login' ? 'valid log-in of a member' : 'valid POST';
    figure(
        "$kind $what vs hello-world CGI",
        $ours, $base, 'ms',
        $target{ $kind eq 'login' ? 'LOGIN' : 'POST' },
        "$note; $spread",
        $refused > 0
    );
}

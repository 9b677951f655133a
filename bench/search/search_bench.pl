#!/usr/bin/perl
# The generated site search on a large generated site, each figure paired
# with `grep -rliF` of the same word over the same pages, through the same
# lighttpd bench the tests use:
#
#   perl bench/search/search_bench.pl [PAGES] [ROUNDS]    (default 5000, 9)
#
# Needs a build with pq-compile (PQ_BUILD_DIR, or build-tests/ in the
# checkout), lighttpd and grep; /usr/bin/time for the memory figure and
# python3 to drop files from the page cache (else dd, slower). Exits 0 when
# it ran, whatever the figures. Each figure is one line, tab-separated:
#
#   figure  NAME  OURS  BASELINE  RATIO  TARGET  met|missed
#
# Other lines start with "#" (what was measured, extra figures without a
# target). The rounds alternate ours and the baseline, which goes first
# changing each round; a figure is the median of its rounds.
#
#   warm query        the site's pages and the index in the page cache; the
#                     index trusted (within its recheck time).
#   one page changed  a page rewritten with a new word, and the recheck time
#                     over (the bench ages the index's "checked" stamp): the
#                     search looks at every page's size and time, reads the
#                     changed page and rewrites its delta. Peak RSS of that
#                     request, run as the web server runs it.
#   cold query        the site's pages and the search's data files dropped
#                     from the page cache before each run (fadvise; the
#                     programs and the folders' entries stay cached); the
#                     index built and trusted.
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../../t/lib";
use PQBench;
use POSIX       ();
use Time::HiRes qw(time);

my $pages  = $ARGV[0] || 5000;
my $rounds = $ARGV[1] || 9;
if ( !PQBench::find_build() ) {
    print "# search: no build with pq-compile found (set PQ_BUILD_DIR); nothing measured\n";
    exit 0;
}

my $bench = PQBench->start;
my $docs  = $bench->docroot;
my $site  = "$docs/site";
srand 42;
my @vocabulary = map {
    join q{},
        map { ( 'a' .. 'z' )[ rand 26 ] }
        1 .. 3 +
        int rand 8
} 1 .. 20_000;

sub page_text {
    my ( $n, $extra ) = @_;
    my $body = join q{ }, map { $vocabulary[ rand @vocabulary ] } 1 .. 600;
    return
          "<!DOCTYPE html>\n<html><head><title>Page $n about $vocabulary[$n % @vocabulary]</title>"
        . "<style>p{margin:0}</style></head><body><h1>Page $n</h1><p>$body</p>"
        . ( defined $extra ? $extra : q{} )
        . "</body></html>\n";
}

sub page_path {
    my ($n) = @_;
    return sprintf '%s/section%02d/page%d.html', $site, $n % 50, $n;
}

sub write_page {
    my ( $n, $extra ) = @_;
    PQBench::write_file( page_path($n), page_text( $n, $extra ) );
    return;
}

my $t0 = time;
write_page($_) for 1 .. $pages;
my $bytes = 0;
$bytes += -s page_path($_) for 1 .. $pages;
printf "# site: %d pages, %.1f MB, written in %.1f s\n", $pages, $bytes / 1e6, time - $t0;

my %install = (
    set      => { SearchStartPath    => $site, SearchStartUrl => $bench->base_url . 'site/' },
    settings => { SearchMaxPerClient => 1_000_000 },
);
my $url = $bench->install( 'search', %install );
my $data;    # known after the first search made it

sub run_quiet {
    my (@cmd) = @_;
    my $pid = fork;
    die "fork: $!\n" if !defined $pid;
    if ( !$pid ) {
        open STDOUT, '>', '/dev/null' or POSIX::_exit(126);
        exec { $cmd[0] } @cmd or POSIX::_exit(127);
    }
    waitpid $pid, 0;
    return $?;
}

sub grep_time {
    my ($word) = @_;
    my $start = time;
    run_quiet( 'grep', '-rliF', $word, $site );
    return time - $start;
}

# The time of one search through the server, and the number of pages found.
sub search_time {
    my ( $word, $to ) = @_;
    my $start = time;
    my $res   = $bench->get( ( $to || $url ) . "?q=$word" );
    my $took  = time - $start;
    die "search failed: $res->{status}\n$res->{content}\n" if $res->{status} != 200;
    my ($found) = $res->{content} =~ /(\d+) pages? found/;
    return ( $took, defined $found ? $found : 0 );
}

sub median {
    my @sorted = sort { $a <=> $b } @_;
    return $sorted[ int( @sorted / 2 ) ];
}

# Runs ours and the baseline $rounds times, alternating which goes first;
# $before runs before each of them.
sub paired {
    my (%arg) = @_;
    my ( @ours, @base );
    for my $round ( 1 .. $rounds ) {
        my @order = $round % 2 ? qw(base ours) : qw(ours base);
        for my $which (@order) {
            $arg{before}->( $which, $round ) if $arg{before};
            if   ( $which eq 'ours' ) { push @ours, $arg{ours}->($round) }
            else                      { push @base, $arg{base}->($round) }
        }
    }
    return ( median(@ours), median(@base) );
}

sub figure {
    my ( $name, $ours, $base, $target ) = @_;
    my $ratio = $base > 0 ? $ours / $base : 0;
    printf "figure\t%s\t%.1f ms\t%.1f ms\t%.2f\t<= %s\t%s\n", $name, 1000 * $ours, 1000 * $base,
        $ratio, $target, $ratio <= $target ? 'met' : 'missed';
    return;
}

# Drops the site's pages and the search's data files from the page cache.
sub drop_cache {
    run_quiet('sync');
    my @files = map { page_path($_) } 1 .. $pages;
    push @files, grep { -f } glob "$data/*";
    if ( -x '/usr/bin/python3' ) {
        my $code =
              'import os,sys' . "\n"
            . 'for p in sys.stdin.read().split("\0"):' . "\n"
            . '    if p:' . "\n"
            . '        fd = os.open(p, os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)'
            . "\n";
        open my $py, '|-', '/usr/bin/python3', '-c', $code or die "python3: $!\n";
        print {$py} join "\0", @files;
        close $py or die "python3 could not drop the files from the cache\n";
        return;
    }
    run_quiet( 'dd', "if=$_", 'iflag=nocache', 'count=0', 'status=none' ) for @files;
    return;
}

my $rare = $vocabulary[123];
my ( $first, $found ) = search_time($rare);
printf "# first search, building the index: %.0f ms, %d pages found\n", 1000 * $first, $found;
$data = $bench->data_dir('search');
grep_time($rare);

# Warm.
my ( $ours, $base ) = paired(
    ours => sub { ( search_time($rare) )[0] },
    base => sub { grep_time($rare) },
);
figure( "search warm query, $pages pages, one word", $ours, $base, 0.5 );
my ( $ours2, $base2 ) = paired(
    ours => sub { ( search_time("page+$rare") )[0] },
    base => sub { grep_time($rare) },
);
printf "# warm query of two words: %.1f ms (grep of one %.1f ms)\n", 1000 * $ours2, 1000 * $base2;

# One page changed, the recheck time over.
my $stamp = "$data/checked";
my $age   = sub { utime time - 3600, time - 3600, $stamp or die "no $stamp: $!\n" };
( $ours, $base ) = paired(
    before => sub {
        my ( $which, $round ) = @_;
        return if $which ne 'ours';
        write_page( 100 + $round, "<p>changedword$round</p>" );
        $age->();
    },
    ours => sub {
        my ($round) = @_;
        my ( $took, $n ) = search_time("changedword$round");
        die "the changed page was not found ($n pages)\n" if $n != 1;
        return $took;
    },
    base => sub { grep_time("changedword$_[0]") },
);
figure( 'search right after one page changed', $ours, $base, 2 );

# Peak memory of that request, run as lighttpd runs it.
if ( -x '/usr/bin/time' ) {
    write_page( 99, '<p>memoryword</p>' );
    $age->();
    my $script = $bench->script_path('search');
    my ($dir)  = $script =~ m{\A(.*)/};
    my $out    = "$data/../rss.txt";
    my $pid    = fork;
    die "fork: $!\n" if !defined $pid;
    if ( !$pid ) {
        chdir $dir or POSIX::_exit(126);
        %ENV = (
            REQUEST_METHOD    => 'GET',
            QUERY_STRING      => 'q=memoryword',
            REMOTE_ADDR       => '127.0.0.1',
            SERVER_NAME       => '127.0.0.1',
            SCRIPT_NAME       => '/cgi-bin/search/search.cgi',
            DOCUMENT_ROOT     => $docs,
            GATEWAY_INTERFACE => 'CGI/1.1',
        );
        open STDOUT, '>', '/dev/null' or POSIX::_exit(126);
        exec {'/usr/bin/time'} '/usr/bin/time', '-f', '%M', '-o', $out, $script
            or POSIX::_exit(127);
    }
    waitpid $pid, 0;
    my ($kb) = PQBench::slurp($out) =~ /(\d+)\s*\z/;
    printf "figure\tsearch peak RSS right after one page changed\t%.1f MiB\t-\t-\t<= 60 MiB\t%s\n",
        $kb / 1024, $kb / 1024 <= 60 ? 'met' : 'missed';
}
else {
    print "# no /usr/bin/time: peak RSS not measured\n";
}

# Cold.
search_time($rare);
( $ours, $base ) = paired(
    before => sub { drop_cache(); utime undef, undef, $stamp },
    ours   => sub { ( search_time($rare) )[0] },
    base   => sub { grep_time($rare) },
);
figure( 'search first query on a cold cache, index built', $ours, $base, 3 );

my $fresh = $bench->install( 'search', as => 'build', %install );
drop_cache();
my $build = ( search_time( $rare, $fresh ) )[0];
drop_cache();
my $cold_grep = grep_time($rare);
printf "# first query on a cold cache building the index: %.0f ms (cold grep %.0f ms, %.1fx)\n",
    1000 * $build, 1000 * $cold_grep, $build / $cold_grep;

my $size = 0;
$size += -s $_ for grep { -f } glob "$data/*";
printf "# index: %.1f MB in %s\n", $size / 1e6, $data;
exit 0;

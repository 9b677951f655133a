#!/usr/bin/perl
# The Site Search figures against grep -rliF of the same word over the same
# tree, on a generated site of PAGES pages served by the tests' lighttpd:
#
#   perl bench/search/search_vs_grep.pl BUILD_DIR [PAGES] [ROUNDS] [warm]
#                                             (default 5000 pages, 9 rounds;
#                                             "warm" leaves out the cold-cache
#                                             figures)
#
# warm: the index built and the files cached, one rare word; after one
# change: a page rewritten with a new word just before each search, and the
# search's recheck time over (its "checked" stamp aged), so that the search
# looks at every page's size and time, reads the changed page into its
# delta and finds it (peak memory of that search measured by running the
# script once more under pq-bench-run); the index build: the index
# removed and built by one search in its own process (as where no
# background process may be started), its time and the peak memory of the
# largest of its processes; cold: the index removed and the
# tree's page cache dropped before each first search (which answers from
# the pages themselves and leaves the index to be built in the background),
# and dropped again before each grep. Printed besides, with the same
# target: a first query on a cold cache with the index already built (the
# index's and the pages' cache dropped, the index trusted).
#
# The search's per-client limit stays on, raised so that the rounds fit in
# it: its bookkeeping is part of every figure.
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../../t/lib", "$FindBin::Bin/../lib";
use Cwd        ();
use Fcntl      qw(:flock);
use File::Path qw(remove_tree);
use PQBench;
use PQFigures   qw(figure median paired);
use POSIX       ();
use Time::HiRes qw(time);

my ( $build, $pages, $rounds, $only ) = @ARGV;
die "usage: search_vs_grep.pl BUILD_DIR [PAGES] [ROUNDS] [warm]\n" if !defined $build || !-d $build;
$build = Cwd::abs_path($build);
$pages  ||= 5000;
$rounds ||= 9;
$ENV{PQ_BUILD_DIR} = $build;
my $runner = "$build/bench/pq-bench-run";

my $bench = PQBench->start;
my $docs  = $bench->docroot;
srand 42;
my @words = map {
    join q{},
        map { ( 'a' .. 'z' )[ rand 26 ] }
        1 .. 3
        + int rand 8
} 1 .. 20_000;

sub write_page {
    my ( $n, $extra ) = @_;
    my $dir = sprintf '%s/section%02d', $docs, $n % 50;
    mkdir $dir if !-d $dir;
    my $body = join q{ }, map { $words[ rand @words ] } 1 .. 600;
    open my $fh, '>', "$dir/page$n.html" or die "$dir/page$n.html: $!\n";
    print {$fh} "<!DOCTYPE html>\n<html><head><title>Page $n about $words[$n % @words]</title>"
        . "</head><body><h1>Page $n</h1><p>$body</p>"
        . ( defined $extra ? $extra : q{} )
        . "</body></html>\n";
    close $fh or die "$dir/page$n.html: $!\n";
    return;
}
write_page($_) for 1 .. $pages;
my $url = $bench->install( 'search', settings => { SearchMaxPerClient => 1_000_000 } );
die "the bench site has more pages than the search's default limit\n" if $pages > 100_000;
my $data = $bench->data_dir('search');

# The index a first search leaves to be built in the background, once it
# is there.
sub wait_built {
    for ( 1 .. 2400 ) {
        if ( -s "$data/index" && open my $lock, '>>', "$data/index.lock" ) {
            return if flock $lock, LOCK_EX | LOCK_NB;
        }
        Time::HiRes::sleep(0.05);
    }
    die "the index was not built within two minutes\n";
}

# The recheck time taken as over, as it is for the first search after it.
sub recheck_due {
    my $stamp = "$data/checked";
    utime time - 86_400, time - 86_400, $stamp or die "no $stamp: $!\n";
    return;
}

sub search {
    my ( $word, $pages_found ) = @_;
    my $start = time;
    my $res   = $bench->get("$url?q=$word");
    my $took  = time - $start;
    die "search failed: $res->{status}\n" if $res->{status} != 200;
    if ( defined $pages_found ) {
        my ($n) = $res->{content} =~ /(\d+) pages? found/;
        die "search for $word found " . ( $n || 0 ) . " pages, not $pages_found\n"
            if ( $n || 0 ) != $pages_found;
    }
    return $took;
}

sub run_quiet {
    my (@cmd) = @_;
    my $start = time;
    my $pid   = fork;
    die "fork: $!\n" if !defined $pid;
    if ( !$pid ) {
        open STDOUT, '>', '/dev/null';
        open STDERR, '>', '/dev/null';
        exec { $cmd[0] } @cmd or POSIX::_exit(127);
    }
    waitpid $pid, 0;
    return time - $start;
}

sub grep_for { return run_quiet( '/usr/bin/grep', '-rliF', '--', $_[0], $docs ) }
sub evict    { run_quiet( $runner, '--evict', @_ ); return }

my $rare = $words[123];
search($rare);
wait_built();
my ( $ours, $base ) = paired( $rounds, sub { search($rare) }, sub { grep_for($rare) } );
figure( "Site Search warm query, $pages pages, vs grep -rliF", $ours, $base, 'ms', 0.5 );

my $n = 0;
( $ours, $base ) = paired(
    $rounds,
    sub {
        $n++;
        write_page( 1 + $n % $pages, "<p>changedword$n</p>" );
        recheck_due();
        search( "changedword$n", 1 );
    },
    sub { grep_for("changedword$n") }
);
figure( "Site Search after one page changed, $pages pages, vs grep -rliF", $ours, $base, 'ms', 1 );

# The same request once more, run directly so that its memory is measured.
$n++;
write_page( 1 + $n % $pages, "<p>changedword$n</p>" );
recheck_due();
my $script = $bench->script_path('search');
my %cgi    = (
    GATEWAY_INTERFACE => 'CGI/1.1',
    REQUEST_METHOD    => 'GET',
    QUERY_STRING      => "q=changedword$n",
    REMOTE_ADDR       => '127.0.0.1',
    SERVER_NAME       => '127.0.0.1',
    SCRIPT_NAME       => '/cgi-bin/search/search.cgi',
    SCRIPT_FILENAME   => $script,
    DOCUMENT_ROOT     => $docs,    # as the server sets it: the data folder is chosen from it
);

# Runs the script once under pq-bench-run: (wall ms, peak RSS in KiB).
sub run_measured {
    local @ENV{ keys %cgi } = values %cgi;
    open my $saved, '>&', \*STDERR    or die "dup: $!\n";
    open STDERR,    '>',  '/dev/null' or die "/dev/null: $!\n";
    open my $out,   '-|', $runner, '--', $^X, $script or die "$runner: $!\n";
    my $line = do { local $/ = undef; <$out> };
    close $out;
    open STDERR, '>&', $saved or die "dup: $!\n";
    my ($wall) = $line =~ /wall_ms=([0-9.]+)/;
    my ($rss)  = $line =~ /rss_kb=(\d+)/;
    return ( $wall || 0, $rss || 0 );
}
my ( undef, $rss_kb ) = run_measured();
PQFigures::absolute(
    "Site Search after one page changed, $pages pages, peak RSS",
    $rss_kb / 1024,
    'MiB', 60
);

# A whole new index built by the search itself.
wait_built();
unlink map {"$data/$_"} qw(index delta walk);
PQBench::write_file( "$data/no-background", q{} );
my ( $build_ms, $build_kb ) = run_measured();
unlink "$data/no-background";
die "the index was not built\n" if !-s "$data/index";
PQFigures::absolute(
    "Site Search index build, $pages pages, peak RSS of a process",
    $build_kb / 1024,
    'MiB', 100, 0, sprintf( 'built in %.1f s', $build_ms / 1000 )
);
exit 0 if defined $only && $only eq 'warm';

my $cold_rounds = $rounds > 3 ? 3 : $rounds;
( $ours, $base ) = paired(
    $cold_rounds,
    sub { evict( $docs, $data ); utime undef, undef, "$data/checked"; search($rare) },
    sub { evict($docs); grep_for($rare) }
);
figure( "Site Search first query, $pages pages, cold cache, index already built, vs cold grep",
    $ours, $base, 'ms', 3 );
( $ours, $base ) = paired(
    $cold_rounds,
    sub { wait_built(); remove_tree($data); evict($docs); search($rare) },
    sub { evict($docs); grep_for($rare) }
);
figure( "Site Search first query, $pages pages, cold cache, no index yet, vs cold grep",
    $ours, $base, 'ms', 3 );

#!/usr/bin/perl
# Times the generated site search on a large generated site, through the
# same lighttpd bench the tests use:
#
#   perl bench/search/search_bench.pl [PAGES] [RUNS]     (default 5000, 9)
#
# Reports the first search (which builds the index), warm searches (median
# of RUNS), the search right after one page changed (which re-reads that
# page only), and the same after 100 pages changed. Needs a build with
# pq-compile (PQ_BUILD_DIR or build-tests/ in the checkout).
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../../t/lib";
use PQBench;
use Time::HiRes qw(time);

my $pages = $ARGV[0] || 5000;
my $runs  = $ARGV[1] || 9;
die "no build with pq-compile found (set PQ_BUILD_DIR)\n" if !PQBench::find_build();

my $bench = PQBench->start;
my $docs  = $bench->docroot;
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
        . ( $extra // q{} )
        . "</body></html>\n";
}

sub write_page {
    my ( $n, $extra ) = @_;
    my $dir = sprintf '%s/section%02d', $docs, $n % 50;
    mkdir $dir if !-d $dir;
    open my $fh, '>', "$dir/page$n.html" or die "$dir/page$n.html: $!";
    print {$fh} page_text( $n, $extra );
    close $fh or die $!;
    return;
}

my $t0 = time;
write_page($_) for 1 .. $pages;
my $bytes = 0;
$bytes += -s $_ for glob "$docs/section*/*.html";
printf "site: %d pages, %.1f MB, written in %.1f s\n", $pages, $bytes / 1e6, time - $t0;

my $url = $bench->install('search');

sub timed {
    my ($query) = @_;
    my $start   = time;
    my $res     = $bench->get("$url?q=$query");
    my $took    = time - $start;
    die "search failed: $res->{status}\n$res->{content}\n" if $res->{status} != 200;
    my ($found) = $res->{content} =~ /(\d+) pages? found/;
    return ( $took, $found // 0 );
}

sub median {
    my @sorted = sort { $a <=> $b } @_;
    return $sorted[ int( @sorted / 2 ) ];
}

sub report {
    my ( $label, $took, $found ) = @_;
    printf "%-44s %8.1f ms   %5d pages found\n", $label, 1000 * $took, $found;
    return;
}

my $rare   = $vocabulary[123];
my $common = 'e';
report( 'first search (builds the index)', timed($rare) );
for my $case (
    [ "warm search, one rare word ($rare)",        $rare ],
    [ 'warm search, a letter found on every page', $common ],
    [ 'warm search, two words',                    "page+$rare" ],
    [ 'warm search, no match',                     'qqqqqqqq' ]
    )
{
    my ( $label, $query ) = @{$case};
    my ( @times, $found );
    for ( 1 .. $runs ) {
        my ( $took, $n ) = timed($query);
        push @times, $took;
        $found = $n;
    }
    report( "$label (median of $runs)", median(@times), $found );
}

write_page( 1, '<p>freshlyaddedword</p>' );
report( 'after one page changed', timed('freshlyaddedword') );
my ( @again, $found_again );
for ( 1 .. $runs ) {
    my ( $took, $n ) = timed('freshlyaddedword');
    push @again, $took;
    $found_again = $n;
}
report( "then warm again (median of $runs)", median(@again), $found_again );

write_page( $_, '<p>batchword</p>' ) for 2 .. 101;
report( 'after 100 pages changed', timed('batchword') );

my $index = $bench->data_dir('search') . '/index';
printf "index: %.1f MB in %s\n", ( -s $index ) / 1e6, $index;

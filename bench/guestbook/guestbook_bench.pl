#!/usr/bin/perl
# Times the generated guestbook's public page with many entries against the
# same page with few, through the same lighttpd bench the tests use:
#
#   perl bench/guestbook/guestbook_bench.pl [BIG] [SMALL] [ROUNDS]
#                                            (default 100000, 10, 15)
#
# Two guestbooks are filled with the script's own record format: BIG
# entries (every seventh hidden and every eleventh waiting for approval, so
# the page also skips entries it must not show) and SMALL entries. Each
# round fetches page 1 of both books once, in alternating order, and the
# medians are compared; then the big book's last page against its first.
# The last lines read
#
#   guestbook page one, BIG entries vs SMALL: ours X ms, baseline Y ms, ratio R, target 1.20, met|missed
#   guestbook last page (page P) vs page one, BIG entries: ours ..., met|missed
#
# Needs a build with perl-qorver-compile (PQ_BUILD_DIR or build-tests/ in the
# checkout) and lighttpd.
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../../t/lib";
use PQBench;
use Time::HiRes qw(time);

my $big    = $ARGV[0] || 100_000;
my $small  = $ARGV[1] || 10;
my $rounds = $ARGV[2] || 15;
my $target = 1.2;
die "no build with perl-qorver-compile found (set PQ_BUILD_DIR)\n" if !PQBench::find_build();

my $bench = PQBench->start;
PQBench::load_lib(qw(base html store guard));
{
    my $store = PQBench::repo_dir() . '/scripts/guestbook/store.pl';
    local $@;

    package main;
    do $store;
    die "loading $store: $@\n" if $@;
}

sub fill {
    my ( $name, $count ) = @_;
    my $url = $bench->install( 'guestbook', as => $name );
    $bench->get($url);    # makes the data folder and its key
    my $file  = $bench->data_dir($name) . '/entries.txt';
    my $t0    = time;
    my $bytes = q{};
    for my $n ( 1 .. $count ) {
        my $state = $n % 7 == 0 ? 'hidden' : $n % 11 == 0 ? 'pending' : 'shown';
        $bytes .= main::pq_frame(
            main::gb_entry_payload(
                {   id       => sprintf( '%d-%012x', 1_700_000_000 + $n, $n ),
                    time     => 1_700_000_000 + $n,
                    state    => $state,
                    name     => "Visitor $n",
                    email    => "visitor$n\@example.org",
                    homepage => $n % 3 ? q{} : "https://visitor$n.example/",
                    comment  => "Entry $n. " . ( 'A kind word about the farm shop. ' x 12 ),
                }
            )
        );
    }
    PQBench::write_file( $file, $bytes );
    main::gb_counts($file);    # the count file, as the script keeps it
    printf "%s: %d entries written in %.1f s\n", $name, $count, time - $t0;
    return $url;
}

sub fetch_ms {
    my ($url) = @_;
    my $t0    = time;
    my $res   = $bench->get($url);
    my $ms    = 1000 * ( time - $t0 );
    die "GET $url: $res->{status}\n" if $res->{status} != 200;
    return $ms;
}

sub median {
    my @v = sort { $a <=> $b } @_;
    return @v % 2 ? $v[ $#v / 2 ] : ( $v[ @v / 2 - 1 ] + $v[ @v / 2 ] ) / 2;
}

my $big_url   = fill( 'big',   $big );
my $small_url = fill( 'small', $small );

# The last page of the big book.
my $pages
    = int( ( main::gb_counts( $bench->data_dir('big') . '/entries.txt' )->{shown} + 9 ) / 10 );
my $last_url = "$big_url?page=$pages";

sub compare {
    my ( $name, $ours_url, $base_url ) = @_;
    fetch_ms($_) for $ours_url, $base_url, $ours_url, $base_url;    # warm the file cache
    my ( @ours, @base );
    for my $round ( 1 .. $rounds ) {
        if ( $round % 2 ) {
            push @ours, fetch_ms($ours_url);
            push @base, fetch_ms($base_url);
        }
        else {
            push @base, fetch_ms($base_url);
            push @ours, fetch_ms($ours_url);
        }
    }
    my ( $ours, $base ) = ( median(@ours), median(@base) );
    my $ratio = $ours / $base;
    printf "%s: ours %.2f ms, baseline %.2f ms, ratio %.2f, target %.2f, %s\n", $name, $ours, $base,
        $ratio, $target, $ratio <= $target ? 'met' : 'missed';
    return;
}
compare( "guestbook page one, $big entries vs $small",                  $big_url,  $small_url );
compare( "guestbook last page (page $pages) vs page one, $big entries", $last_url, $big_url );

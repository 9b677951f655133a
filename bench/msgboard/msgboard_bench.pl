#!/usr/bin/perl
# Times the generated message board's thread list with many threads
# against the same page with few, through the same lighttpd bench the
# tests use:
#
#   perl bench/msgboard/msgboard_bench.pl [BIG] [SMALL] [ROUNDS]
#                                          (default 10000, 10, 15)
#
# Two boards are filled through the script's own store code: BIG threads
# (plus one reply for every tenth thread, so the list also skips threads
# moved up by a reply) and SMALL threads. Each round fetches page 1 of
# both lists once, in alternating order, and the medians are compared;
# then the same for a reply posted to each board (from a pasted form, so
# without a token). The last two lines read
#
#   msgboard thread list BIG vs SMALL: ours X ms, baseline Y ms, ratio R, target 1.20, met|missed
#   msgboard reply BIG vs SMALL: ours X ms, baseline Y ms, ratio R, target 1.20, met|missed
#
# Needs a build with perl-qorver-compile (PQ_BUILD_DIR or build-tests/ in the
# checkout) and lighttpd.
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../../t/lib";
use PQBench;
use Time::HiRes qw(time);

my $big    = $ARGV[0] || 10_000;
my $small  = $ARGV[1] || 10;
my $rounds = $ARGV[2] || 15;
my $target = 1.2;
die "no build with perl-qorver-compile found (set PQ_BUILD_DIR)\n" if !PQBench::find_build();

my $bench = PQBench->start;
PQBench::load_lib(qw(base html store guard));
{
    my $store = PQBench::repo_dir() . '/scripts/msgboard/store.pl';
    local $@;

    package main;
    do $store or die "loading $store: " . ( $@ || $! ) . "\n";
}

sub fill {
    my ( $name, $threads ) = @_;
    my $url = $bench->install(
        'msgboard',
        as       => $name,
        settings => { MaxPostsPerClient => 0, MaxPostsGlobal => 0, MaxPostsPerThread => 0 }
    );
    $bench->get($url);    # makes the data folder and its key
    my $dir = $bench->data_dir($name);
    my $t0  = time;
    my @first;
    for my $n ( 1 .. $threads ) {
        my ($id) = main::mb_add_post(
            $dir,
            {   name    => "Poster $n",
                email   => q{},
                subject => "Thread number $n about the farm",
                body    => "Post $n. " . ( 'Some words of the post. ' x 20 ),
                parent  => q{},
                client  => 'bench',
            },
            0
        );
        push @first, $id;
    }
    for ( my $n = 0; $n < $threads; $n += 10 ) {
        main::mb_add_post(
            $dir,
            {   name    => 'Replier',
                email   => q{},
                subject => q{},
                body    => 'A reply.',
                parent  => $first[ ( $n * 7 ) % $threads ],
                client  => 'bench'
            },
            0
        );
    }
    printf "%s: %d threads written in %.1f s\n", $name, $threads, time - $t0;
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
system {'/bin/sync'} 'sync';    # the writes of the fill are not timed with the pages
fetch_ms($_) for $big_url, $small_url, $big_url, $small_url;    # warm the file cache

sub paired {
    my ( $what, $ours_sub, $base_sub ) = @_;
    my ( @ours, @base );
    for my $round ( 1 .. $rounds ) {
        if ( $round % 2 ) {
            push @ours, $ours_sub->();
            push @base, $base_sub->();
        }
        else {
            push @base, $base_sub->();
            push @ours, $ours_sub->();
        }
    }
    my ( $ours, $base ) = ( median(@ours), median(@base) );
    my $ratio = $ours / $base;
    printf "msgboard %s %d vs %d: ours %.2f ms, baseline %.2f ms, ratio %.2f, target %.2f, %s\n",
        $what, $big, $small, $ours, $base, $ratio, $target, $ratio <= $target ? 'met' : 'missed';
    return;
}

sub reply_ms {
    my ($url) = @_;
    my $t0    = time;
    my $res   = $bench->post_form(
        $url,
        {   action     => 'post',
            name       => 'Timer',
            body       => 'A timed reply.',
            parent     => 1,
            pq_website => q{}
        }
    );
    my $ms = 1000 * ( time - $t0 );
    die "reply to $url: $res->{status}\n" . ( $res->{content} =~ m{<main>(.*?)</main>}s )[0]
        if $res->{status} != 200 || $res->{content} !~ /reply is posted/;
    return $ms;
}

paired( 'thread list', sub { fetch_ms($big_url) }, sub { fetch_ms($small_url) } );
paired( 'reply',       sub { reply_ms($big_url) }, sub { reply_ms($small_url) } );

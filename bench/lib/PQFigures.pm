# SPDX-License-Identifier: MIT
package PQFigures;

# The one line every benchmark figure is printed as, and the small tools
# the benchmark scripts share: medians, and paired rounds that alternate
# which side goes first so that neither always runs on a warmer machine.
use strict;
use warnings;
use Exporter qw(import);

our @EXPORT_OK = qw(median figure unavailable paired);

sub median {
    my @sorted = sort { $a <=> $b } @_;
    return                               if !@sorted;
    return $sorted[ int( @sorted / 2 ) ] if @sorted % 2;
    return ( $sorted[ @sorted / 2 - 1 ] + $sorted[ @sorted / 2 ] ) / 2;
}

sub _line {
    my ( $name, $ours, $base, $ratio, $target, $verdict ) = @_;
    printf "%-60s %14s %14s %7s %8s  %s\n", $name, $ours, $base, $ratio, $target, $verdict;
    return;
}

# figure(NAME, OURS, BASELINE, UNIT, TARGET, [NOTE], [FAILED]): the ratio
# OURS / BASELINE is met when it is at most TARGET (and the run did not fail).
sub figure {
    my ( $name, $ours, $base, $unit, $target, $note, $failed ) = @_;
    my $ratio = $base > 0     ? $ours / $base : 0;
    my $fmt   = $unit eq 'ms' ? '%.2f %s'     : '%.1f %s';
    _line(
        $name,
        sprintf( $fmt,      $ours, $unit ),
        sprintf( $fmt,      $base, $unit ),
        sprintf( '%.2fx',   $ratio ),
        sprintf( '<=%.2fx', $target ),
        ( $ratio <= $target && !$failed ? 'met' : 'missed' ) . ( defined $note ? "  ($note)" : q{} )
    );
    return;
}

sub unavailable {
    my ( $name, $why ) = @_;
    _line( $name, q{-}, q{-}, q{-}, q{-}, "not available yet ($why)" );
    return;
}

# A figure with a limit of its own rather than a baseline: met when VALUE
# is at most LIMIT (or, with AT_LEAST, at least LIMIT).
sub absolute {
    my ( $name, $value, $unit, $limit, $at_least, $note ) = @_;
    my $met = $at_least ? $value >= $limit : $value <= $limit;
    _line(
        $name, sprintf( '%.1f %s', $value, $unit ),
        q{-},  q{-},
        ( $at_least ? '>='  : '<=' ) . "$limit $unit",
        ( $met      ? 'met' : 'missed' ) . ( defined $note ? "  ($note)" : q{} )
    );
    return;
}

sub not_applicable {
    my ( $name, $why ) = @_;
    _line( $name, q{-}, q{-}, q{-}, q{-}, "not applicable ($why)" );
    return;
}

# Runs $ours and $base ROUNDS times each, alternating which goes first;
# each returns the seconds it measured. Returns the two medians in ms.
sub paired {
    my ( $rounds, $ours, $base ) = @_;
    my ( @o, @b );
    for my $round ( 1 .. $rounds ) {
        if ( $round % 2 ) {
            push @o, $ours->();
            push @b, $base->();
        }
        else {
            push @b, $base->();
            push @o, $ours->();
        }
    }
    return ( 1000 * median(@o), 1000 * median(@b) );
}

1;

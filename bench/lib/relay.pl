#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# Runs a benchmark another part of the project keeps (its own command
# line) and reprints the figures it ends with in the common format. Its
# figure lines read
#   NAME: ours X UNIT, baseline Y UNIT, ratio R, target T, met|missed
# or, without a baseline,
#   NAME: X UNIT, target T, met|missed
# Anything else it prints is left out; a run without a figure line says so.
#
#   perl bench/lib/relay.pl FIGURE-NAME COMMAND ARGS...
use strict;
use warnings;
use FindBin ();
use lib $FindBin::Bin;
use PQFigures qw(figure unavailable);
use POSIX     ();

my ( $name, @cmd ) = @ARGV;
die "usage: relay.pl FIGURE-NAME COMMAND ARGS...\n" if !@cmd;
my $pid = open my $out, '-|';
die "fork: $!\n" if !defined $pid;
if ( !$pid ) {
    open STDERR, '>&', \*STDOUT;
    exec { $cmd[0] } @cmd or POSIX::_exit(127);
}
my @lines = <$out>;
close $out;
my $status = $? >> 8;
my $found  = 0;
for (@lines) {
    if (/^(.+?):\s*ours ([\d.]+) (\S+), baseline ([\d.]+) \S+, ratio [\d.]+x?, target ([\d.]+)x?, (met|missed)/
        )
    {
        figure( $1, $2, $4, $3, $5 );
        $found++;
    }
    elsif (/^(.+?):\s*([\d.]+) (\S+(?: per \w+)?), target (.+?), (met|missed)\b(.*)$/) {
        PQFigures::_line( $1, "$2 $3", q{-}, q{-}, $4, $5 . $6 );
        $found++;
    }
}
if ( !$found ) {
    my $last = @lines ? $lines[-1] : q{};
    chomp $last;
    unavailable( $name, "its bench printed no figure line (exit $status): $last" );
}

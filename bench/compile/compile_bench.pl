#!/usr/bin/perl
# Compile Project (every kind that has a script template) in one process,
# through the core functions the program uses, against copies of the very
# bytes it wrote that are written, synced and renamed into place as the
# program writes each file: pq-bench-compile does both, alternating.
#
#   perl bench/compile/compile_bench.pl BUILD_DIR [ROUNDS]     (default 31)
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../lib";
use File::Temp qw(tempdir);
use PQFigures  qw(figure);

my ( $build, $rounds ) = @ARGV;
die "usage: compile_bench.pl BUILD_DIR [ROUNDS]\n" if !defined $build || !-d $build;
$rounds ||= 31;
my $work    = tempdir( 'pqcompile-XXXXXX', TMPDIR => 1, CLEANUP => 1 );
my $project = "$FindBin::Bin/../../t/fixtures/site.pqref";
open my $out, '-|', "$build/bench/pq-bench-compile", $project, "$build/stage/templates", $work,
    $rounds
    or die "pq-bench-compile: $!\n";
my $line = do { local $/ = undef; <$out> };
close $out or die "pq-bench-compile failed\n";
my %m = $line =~ /(\w+)=(\S+)/g;
figure( "Compile Project, $m{kinds} of 7 kinds, in process, vs copies written, synced and renamed",
    $m{compile_ms}, $m{copy_ms}, 'ms', 2, "$m{files} files, $m{bytes} bytes" );

#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# The desktop program's start-up against a bare gtkmm window of the same
# size built with the same flags: the time from exec to the first painted
# frame of the main window, and the peak resident memory up to then. Both
# run on a private Xvfb with the first-draw module, which ends the process
# once that frame is painted.
#
#   perl bench/startup/startup_bench.pl BUILD_DIR [ROUNDS]    (default 15)
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../lib";
use PQFigures qw(figure unavailable median);
use Cwd       ();
use POSIX     ();

my ( $build, $rounds ) = @ARGV;
die "usage: startup_bench.pl BUILD_DIR [ROUNDS]\n" if !defined $build || !-d $build;
$rounds ||= 15;
$build = Cwd::abs_path($build);
my $runner  = "$build/bench/pq-bench-run";
my $module  = "$build/bench/libpq_first_draw.so";
my $bare    = "$build/bench/pq-bare-window";
my $program = "$build/stage/perl-qorver";

for my $file ( $runner, $module, $bare, $program ) {
    die "missing $file (build with -DPQ_BENCH=ON)\n" if !-e $file;
}

# A private display: Xvfb picks a free number and writes it to a pipe.
pipe my $read_display, my $write_display or die "pipe: $!\n";
my $xvfb = fork;
die "fork: $!\n" if !defined $xvfb;
if ( !$xvfb ) {
    close $read_display;
    POSIX::setsid();
    open STDIN,  '<', '/dev/null';
    open STDOUT, '>', '/dev/null';
    open STDERR, '>', '/dev/null';
    my $fd = fileno $write_display;

    # The pipe's end must survive the exec.
    fcntl $write_display, POSIX::F_SETFD(), 0;
    exec {'/usr/bin/Xvfb'} 'Xvfb', '-displayfd', $fd, '-screen', '0', '1600x1200x24', '-nolisten',
        'tcp'
        or POSIX::_exit(127);
}
close $write_display;
my $display = <$read_display>;
close $read_display;
END { kill 'TERM', $xvfb if $xvfb; waitpid $xvfb, 0 if $xvfb }
die "Xvfb did not start\n" if !defined $display || $display !~ /\A(\d+)\s*\z/;
$ENV{DISPLAY}           = ":$1";
$ENV{GSETTINGS_BACKEND} = 'memory';
$ENV{GTK_THEME}         = 'Adwaita';
$ENV{NO_AT_BRIDGE}      = 1;

sub measure {
    my (@cmd) = @_;
    my @args = ( '--first-draw', $module );
    push @args, '--in', "$build/stage" if $cmd[0] eq $program;
    open my $out, '-|', $runner, @args, '--', @cmd or die "run $runner: $!\n";
    my $line = do { local $/ = undef; <$out> };
    close $out;
    my %m = $line =~ /(\w+)=(\S+)/g;
    die "no first draw from $cmd[0]: $line\n" if !defined $m{draw_ms};
    return \%m;
}

my $first = measure($program);
my @size  = ( $first->{width}, $first->{height} );
my ( @ours, @base );
for my $round ( 1 .. $rounds ) {
    my @pair =
        ( sub { push @ours, measure($program) }, sub { push @base, measure( $bare, @size ) } );
    @pair = reverse @pair if $round % 2 == 0;
    $_->() for @pair;
}
my $size = "$size[0]x$size[1]";
figure(
    "desktop start-up to first draw ($size) vs bare window",
    median( map { $_->{draw_ms} } @ours ),
    median( map { $_->{draw_ms} } @base ),
    'ms', 1.5
);
figure(
    'desktop peak RSS at first draw vs bare window',
    median( map { $_->{rss_kb} / 1024 } @ours ),
    median( map { $_->{rss_kb} / 1024 } @base ),
    'MiB', 1.2
);

#!/usr/bin/perl
# The desktop program's start-up against a gtkmm window with the same
# widget inventory (its widgets built from the program's own page tables,
# without handlers, settings or skin: pq-inventory-window), and, for
# scale, against a bare window of the same size: the time from exec to
# the first painted frame of the main window, and the peak resident
# memory up to then. All run on a private Xvfb with the first-draw
# module, which ends the process once that frame is painted; the rounds
# alternate their order, and each figure notes the quartiles of its runs.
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
my $same    = "$build/bench/pq-inventory-window";
my $program = "$build/stage/perl-qorver";

for my $file ( $runner, $module, $bare, $same, $program ) {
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
    push @args, '--in', "$build/stage" if $cmd[0] eq $program || $cmd[0] eq $same;
    open my $out, '-|', $runner, @args, '--', @cmd or die "run $runner: $!\n";
    my $line = do { local $/ = undef; <$out> };
    close $out;
    my %m = $line =~ /(\w+)=(\S+)/g;
    die "no first draw from $cmd[0]: $line\n" if !defined $m{draw_ms};
    return \%m;
}

my $first = measure($program);
my @size  = ( $first->{width}, $first->{height} );
my ( @ours, @same, @base );
for my $round ( 1 .. $rounds ) {
    my @runs = (
        sub { push @ours, measure($program) },
        sub { push @same, measure($same) },
        sub { push @base, measure( $bare, @size ) }
    );
    push @runs, shift @runs for 1 .. $round % 3;
    $_->() for @runs;
}

sub quartiles {
    my @v = sort { $a <=> $b } @_;
    return sprintf '%.1f-%.1f', $v[ int( $#v / 4 ) ], $v[ int( 3 * $#v / 4 ) ];
}
my $size = "$size[0]x$size[1]";
for my $measure (
    [ 'draw_ms', 'start-up to first draw', 'ms',  1 ],
    [ 'rss_kb',  'peak RSS at first draw', 'MiB', 1024 ]
    )
{
    my ( $key, $what, $unit, $div ) = @{$measure};
    my @o = map { $_->{$key} / $div } @ours;
    for my $baseline (
        [ 'the same widgets without handlers', \@same ],
        [ 'a bare window (for scale)',         \@base ]
        )
    {
        my ( $name, $runs ) = @{$baseline};
        my @b = map { $_->{$key} / $div } @{$runs};
        figure(
            "desktop $what ($size) vs $name",
            median(@o), median(@b), $unit,
            $key eq 'draw_ms' ? 1.5 : 1.2,
            'IQR ours ' . quartiles(@o) . ', baseline ' . quartiles(@b) . " $unit"
        );
    }
}

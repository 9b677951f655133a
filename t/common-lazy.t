# Scripts compiled only as far as a request needs: the subs of a fragment
# marked "lazy" sit below __END__ and are compiled on first call
# (scripts/lib/lazy.pl), and the library subs a script never calls are
# left out of it. A small script made from fixture fragments shows each
# promise: same results, the settings visible, only what is called is
# compiled, errors name the script's own lines, the caller's $@ and $!
# survive, taint mode works, and dead library code is refused.
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use File::Temp qw(tempdir);
use PQBench;

my $repo = PQBench::repo_dir();
my $tmp  = tempdir( CLEANUP => 1 );

sub write_file { return PQBench::write_file(@_) }

my %fragment = (
    'lib/prologue.pl' => "use strict;\nuse warnings;\n\nour ( \$SiteName );\n",
    'k/settings.pl'   => "use strict;\nuse warnings;\n\n## Greeting.\nmy \$Greeting = 'Hello';\n",
    'lib/util.pl'     => <<'END',
use strict;
use warnings;
use POSIX ();

# Greets.
sub pq_greet {
    my ($who) = @_;
    return "$Greeting, $who";
}

sub pq_floor { return POSIX::floor( $_[0] ) }

sub pq_broken {
    my $x = 1 +;
    return $x;
}

# Nobody calls this one.
sub pq_spare {
    return 'spare';
}
END
    'k/main.pl' => <<'END',
use strict;
use warnings;

sub k_main {
    my ($what) = @_;
    if ( $what eq 'greet' ) { print pq_greet('Ann'), "\n"; return }
    if ( $what eq 'loaded' ) {
        print join( q{ }, map { $INC{'POSIX.pm'} ? 'yes' : 'no' } 1 ), q{ };
        my $n = pq_floor(2.5);
        print $INC{'POSIX.pm'} ? "yes $n\n" : "no $n\n";
        return;
    }
    if ( $what eq 'kept' ) {
        eval { die "caller's error\n" };
        $! = 2;
        my $errno = $! + 0;
        pq_greet('Bob');
        print "$@|", ( $! + 0 == $errno ? 'same' : 'changed' ), "\n";
        return;
    }
    if ( $what eq 'broken' ) { print pq_broken(), "\n"; return }
    if ( $what eq 'spare' )  { print pq_spare(),  "\n"; return }
    return;
}

k_main( $ARGV[0] );
END
    'k/about.pl' =>
        "use strict;\n__END__\n\n=head1 NAME\n\nk - a test\n\n=head1 VERSION\n\nk 1.0\n",
    'lib/lazy.pl' => PQBench::slurp("$repo/scripts/lib/lazy.pl"),
    'lib/dead.pl' => "use strict;\nuse warnings;\n\nsub pq_dead { return 1 }\n",
);
$fragment{'j/main.pl'} = $fragment{'k/main.pl'} =~ s/pq_floor\(2\.5\)/2/r =~ s/pq_spare\(\)/1/r;
write_file( "$tmp/src/$_", $fragment{$_} ) for keys %fragment;
my @manifest
    = ( 'lib/prologue.pl', 'k/settings.pl', 'lib/util.pl lazy', 'k/main.pl lazy', 'k/about.pl' );
write_file( "$tmp/src/k/manifest", join "\n", @manifest,                            q{} );
write_file( "$tmp/src/j/manifest", join "\n", map {s{\Ak/main}{j/main}r} @manifest, q{} );
is PQBench::capture( $^X, "$repo/scripts/assemble.pl", "$tmp/src", "$tmp/out" ), q{},
    'a tree with lazy fragments assembles';

my $script = "$tmp/out/k/k.cgi.pqtmplt";
my $text   = PQBench::slurp($script);
my ( $eager, $below ) = split /^__END__\n/m, $text;
like $below, qr/\A\n# From lib\/util\.pl:\nuse POSIX \(\);\n\n# Greets\.\nsub pq_greet \{/,
    'the subs go below __END__ with their comments and the "use" lines only they need';
like $below,   qr/^# From k\/main\.pl:\n\nsub k_main \{/m, '... each fragment under its own line';
like $below,   qr/\n\n=head1 NAME\n.*=head1 VERSION\n/s,   'the version block is still last';
unlike $eager, qr/^sub (?:pq_greet|pq_floor|k_main)\b|^use POSIX/m, 'none of it above __END__';
like $eager,   qr/^my \$Greeting = 'Hello';$/m, 'the settings stay where they were';
unlike PQBench::slurp("$tmp/out/j/j.cgi.pqtmplt"), qr/pq_floor|pq_spare/,
    'a library sub the script never calls is left out of it';

my @cases = (
    [ 'greet',  "Hello, Ann\n", 'a lazy sub sees the settings and returns what it did' ],
    [ 'loaded', "no yes 2\n",   'a "use" below __END__ is done only with the first call' ],
    [ 'kept',   "caller's error\n|same\n", 'the caller\'s $@ and $! survive the first call' ],
    [ 'spare',  "spare\n",                 'a sub that only one script calls runs in it' ],
);
for my $flags ( [], ['-T'] ) {
    for my $case (@cases) {
        my ( $arg, $want, $what ) = @{$case};
        is PQBench::capture( $^X, @{$flags}, $script, $arg ), $want, "@{$flags} $what";
    }
}

my @lines         = split /\n/, $text;
my ($broken_line) = grep { $lines[ $_ - 1 ] =~ /my \$x = 1 \+;/ } 1 .. @lines;
my $out           = PQBench::capture( $^X, $script, 'broken' );
like $out, qr/syntax error at \Q$script\E line $broken_line\b/,
    'a sub with an error is compiled only when called, and the error names its line';
is PQBench::capture( $^X, '-c', $script ), "$script syntax OK\n",
    '... while the script checks clean';
like PQBench::capture( $^X, '-e', 'my $f = shift; do $f; print $@ || "ran\n"', $script, 'greet' ),
    qr/\AHello, Ann\nran\n\z/, 'it runs loaded with do as well';
write_file( "$tmp/src/k/main.pl", $fragment{'k/main.pl'} . "pq_nowhere();\n" );
like PQBench::capture( $^X, "$repo/scripts/assemble.pl", "$tmp/src", "$tmp/out" ), qr/\A\z/,
    'a call of a sub nobody defines assembles';
$out = PQBench::capture( $^X, $script, 'greet' );
like $out, qr/^Undefined subroutine &main::pq_nowhere called at \Q$script\E line \d+\.$/m,
    '... and fails as perl would when it is called';
like $out, qr/^Hello, Ann$/m, '... after what came before it';

write_file(
    "$tmp/src/k/manifest", join "\n", @manifest[ 0 .. 1 ], 'lib/dead.pl',
    @manifest[ 2 .. 4 ],   q{}
);
$out = PQBench::capture( $^X, "$repo/scripts/assemble.pl", "$tmp/src", "$tmp/out2" );
like $out, qr/^assemble: lib\/dead\.pl: sub pq_dead is called by no script$/m,
    'a library sub no script calls is refused';
isnt system( $^X, "$repo/scripts/assemble.pl", "$tmp/src", "$tmp/out3" ), 0, '... failing the run';

write_file( "$tmp/src/bad/manifest", "lib/util.pl lazy\n" );
write_file( "$tmp/src/odd/manifest", "lib/prologue.pl soon\n" );
$out = PQBench::capture( $^X, "$repo/scripts/assemble.pl", "$tmp/src", "$tmp/out4" );
like $out, qr/^assemble: bad: a fragment marked lazy needs a script with its version block$/m,
    'lazy outside a script is refused';
like $out, qr/^assemble: odd: manifest entry 'lib\/prologue\.pl': unknown mark 'soon'/m,
    'an unknown mark is refused';

# The shipped scripts: their code below __END__ compiles clean too, though
# perl -c of a script stops at __END__.
my $bench = PQBench->start;
opendir my $dh, "$repo/scripts" or die "scripts: $!";
for my $kind ( sort grep { /\A[a-z]+\z/ && -f "$repo/scripts/$_/manifest" } readdir $dh ) {
    $bench->install($kind);
    my $whole = PQBench::slurp( $bench->script_path($kind) );
    like $whole, qr/^__END__\n\n# From /m, "$kind: code waits below __END__";
    $whole =~ s/^__END__\n//m;
    write_file( "$tmp/whole-$kind.pl", $whole );
    my $out = PQBench::capture( $^X, '-wc', "$tmp/whole-$kind.pl" );
    like $out, qr/\A\S+ syntax OK\s*\z/, "$kind: all of it compiles without a warning" or diag $out;
}

done_testing;

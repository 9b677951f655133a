#!/usr/bin/perl
# The guestbook's entry file, loaded straight from its fragments: the record
# format, a line cut short by a crash, the admin's changes, paging, and
# signings racing the admin's rewrites.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin    ();

my $scripts = "$FindBin::Bin/../scripts";
for my $fragment (qw(lib/base.pl lib/store.pl lib/guard.pl guestbook/store.pl)) {
    my $path = "$scripts/$fragment";
    die "cannot read $path\n" if !-r $path;
    do $path;
    die "cannot load $path: $@" if $@;
}

my $dir = tempdir( CLEANUP => 1 );

sub entry {
    my (%e) = @_;
    return {
        id       => gb_new_id(1_700_000_000),
        time     => 1_700_000_000,
        state    => 'shown',
        name     => 'Ann',
        email    => q{},
        homepage => q{},
        comment  => 'Hello',
        %e,
    };
}

subtest 'entries come back exactly as written' => sub {
    my $file    = "$dir/roundtrip.txt";
    my @written = (
        entry( name => "Tab\there", comment => "line one\nline two\r\n\\n not a newline\\" ),
        entry(
            name     => "J\x{f6}rg \x{263a}",
            email    => 'j@example.org',
            homepage => 'https://x.example/'
        ),
        entry( comment => '<script>alert(1)</script>' ),
    );
    gb_add_entry( $file, $_ ) for @written;
    is_deeply( gb_read_entries($file), \@written,
        'fields with tabs, newlines, backslashes, Unicode' );
    isnt( $written[0]{id}, $written[1]{id}, 'ids made in the same second differ' );
};

subtest 'a line cut short by a crash loses only itself' => sub {
    my $file = "$dir/crash.txt";
    gb_add_entry( $file, entry( name => 'Before' ) );
    open my $fh, '>>:raw', $file or die $!;
    print {$fh} "1700000000-abc\t1700000000\tshown\tHalf";
    close $fh;
    gb_add_entry( $file, entry( name => 'After' ) );
    is_deeply(
        [ map { $_->{name} } @{ gb_read_entries($file) } ],
        [ 'Before', 'After' ],
        'the entries on both sides survive'
    );
    ok( gb_change_entry( $file, gb_read_entries($file)->[1]{id}, 'hide' ),
        'and can still be changed' );
};

subtest 'hide, show and delete by id' => sub {
    my $file = "$dir/admin.txt";
    my @e    = map { entry( name => "N$_" ) } 1 .. 3;
    gb_add_entry( $file, $_ ) for @e;
    my $states = sub {
        join q{ }, map {"$_->{name}:$_->{state}"} @{ gb_read_entries($file) };
    };
    ok( gb_change_entry( $file, $e[1]{id}, 'hide' ), 'hide' );
    is( $states->(), 'N1:shown N2:hidden N3:shown', 'only that entry is hidden' );
    ok( gb_change_entry( $file, $e[1]{id}, 'show' ),   'show' );
    ok( gb_change_entry( $file, $e[0]{id}, 'delete' ), 'delete' );
    is( $states->(), 'N2:shown N3:shown', 'the deleted entry is gone' );
    my $before = pq_read_file($file);
    ok( !gb_change_entry( $file, $e[0]{id}, 'hide' ), 'an unknown id is reported' );
    is( pq_read_file($file), $before, 'and changes nothing' );
};

subtest 'pages run newest first, counting only the states asked for' => sub {
    my $file = "$dir/pages.txt";

    # 60 entries, every fourth hidden and every fifth waiting; long enough
    # that a page crosses the reader's first block.
    my @e = map {
        entry(
            name    => "E$_",
            state   => $_ % 4 == 0 ? 'hidden' : $_ % 5 == 0 ? 'pending' : 'shown',
            comment => 'c' x 700
        )
    } 1 .. 60;
    gb_add_entry( $file, $_ ) for @e;
    my @shown = reverse grep { $_->{state} eq 'shown' } @e;
    my @cases = (
        [ 'shown',                    1,  [ @shown[ 0 .. 9 ] ],                             1, 4 ],
        [ 'shown',                    4,  [ @shown[ 30 .. $#shown ] ],                      4, 4 ],
        [ 'shown',                    99, [ @shown[ 30 .. $#shown ] ],                      4, 4 ],
        [ 'shown',                    0,  [ @shown[ 0 .. 9 ] ],                             1, 4 ],
        [ 'pending',                  1,  [ reverse grep { $_->{state} eq 'pending' } @e ], 1, 1 ],
        [ [qw(shown hidden pending)], 6,  [ reverse @e[ 0 .. 9 ] ],                         6, 6 ],
    );
    for my $c (@cases) {
        my ( $states, $ask, $want, $page, $pages ) = @{$c};
        my ( $list, $got_page, $got_pages, $count ) = gb_page_in_state( $file, $states, $ask, 10 );
        is_deeply(
            [ [ map { $_->{name} } @{$list} ], $got_page, $got_pages ],
            [ [ map { $_->{name} } @{$want} ], $page,     $pages ],
            ( ref $states ? 'all' : $states ) . ": page $ask asked"
        );
    }
    is_deeply gb_counts($file), { shown => 36, hidden => 15, pending => 9 }, 'the counts';
    gb_change_entry( $file, $e[4]{id}, 'approve' );
    gb_change_entry( $file, $e[0]{id}, 'delete' );
    is_deeply gb_counts($file), { shown => 36, hidden => 15, pending => 8 },
        'kept right by approve and delete';
    unlink "$file.count";
    is_deeply gb_counts($file), { shown => 36, hidden => 15, pending => 8 },
        'and counted again when the count file is lost';
    is gb_find_entry( $file, $e[30]{id} )->{name}, 'E31', 'an entry found by its id';
    is gb_find_entry( $file, $e[0]{id} ),          undef, 'a deleted one is not';
    my ( $list, $page, $pages ) = gb_page_in_state( "$dir/none.txt", 'shown', 1, 10 );
    is_deeply( [ $list, $page, $pages ], [ [], 1, 1 ], 'an empty book has one empty page' );
};

subtest 'older pages are found by position, and agree with the whole book' => sub {
    my $file = "$dir/big.txt";
    my $n    = 0;
    my $more = sub {
        my ($count) = @_;
        return join q{}, map {
            $n++;
            pq_frame(
                gb_entry_payload(
                    entry(
                        name    => "E$n",
                        state   => $n % 7 == 0 ? 'hidden' : $n % 11 == 0 ? 'pending' : 'shown',
                        comment => 'x' x ( $n % 13 * 20 )
                    )
                )
            )
        } 1 .. $count;
    };
    open my $fh, '>:raw', $file or die $!;
    print {$fh} $more->(3000);
    close $fh;

    # Every page of two views against the entries read whole.
    my $check = sub {
        my ($what) = @_;
        my @all = @{ gb_read_entries($file) };
        for my $states ( 'shown', [qw(shown pending hidden)] ) {
            my %want  = map          { $_ => 1 } ref $states ? @{$states} : $states;
            my @w     = reverse grep { $want{ $_->{state} } } @all;
            my $pages = int( ( @w + 9 ) / 10 );
            my @wrong = grep {
                my $p      = $_;
                my ($list) = gb_page_in_state( $file, $states, $p, 10 );
                my @expect = @w[ ( $p - 1 ) * 10 .. ( $p * 10 > @w ? $#w : $p * 10 - 1 ) ];
                join( q{,}, map { $_->{name} } @{$list} ) ne join q{,}, map { $_->{name} } @expect;
            } 1 .. $pages;
            is_deeply \@wrong, [], "$what: every page of " . ( ref $states ? 'all' : $states );
        }
    };
    $check->('a book without an index');
    ok -s "$file.index", 'the index is made on the way';
    my $lines = () = slurp_file("$file.index") =~ /\n/g;
    gb_add_entry( $file, $_ ) for @{ gb_parse_entries( $more->(800) ) };
    $check->('after signings');
    ok( ( () = slurp_file("$file.index") =~ /\n/g ) > $lines, 'the signings are indexed too' );
    my @all = @{ gb_read_entries($file) };
    gb_change_entry( $file, $all[$_]{id}, 'delete' ) for 5, 500;
    $check->('after a rewrite');
    my $index = slurp_file("$file.index");
    open $fh, '>:raw', "$file.index" or die $!;
    print {$fh} $index =~ s/^(\d+) /($1 + 3) . ' '/mger;
    close $fh;
    $check->('with an index that points inside records');
    open $fh, '>>:raw', $file or die $!;
    print {$fh} "1700000000-abc\t1700000000\tshown\tHalf";
    close $fh;
    $check->('with a record cut short at the end');
};

sub slurp_file {
    my ($path) = @_;
    open my $in, '<:raw', $path or return q{};
    local $/ = undef;
    return scalar <$in>;
}

subtest 'signings racing the admin rewrites lose nothing' => sub {
    my $file = "$dir/race.txt";
    gb_add_entry( $file, entry( name => 'toggled' ) );
    my $toggled = gb_read_entries($file)->[0]{id};
    my ( $writers, $each ) = ( 6, 30 );
    my @pids;
    for my $w ( 1 .. $writers ) {
        my $pid = fork;
        die "fork: $!" if !defined $pid;
        if ( !$pid ) {
            gb_add_entry( $file, entry( name => "w$w-$_", comment => 'x' x 3000 ) ) for 1 .. $each;
            exit 0;
        }
        push @pids, $pid;
    }
    my $admin = fork;
    die "fork: $!" if !defined $admin;
    if ( !$admin ) {
        gb_change_entry( $file, $toggled, $_ % 2 ? 'hide' : 'show' ) for 1 .. 60;
        exit 0;
    }
    waitpid $_, 0 for @pids, $admin;
    my $entries = gb_read_entries($file);
    is( scalar @{$entries}, 1 + $writers * $each, 'every entry is there' );
    my %names = map { $_->{name} => 1 } @{$entries};
    is( scalar keys %names, 1 + $writers * $each, 'each once' );
    my $lines = () = pq_read_file($file) =~ /\n/g;
    is( $lines, scalar @{$entries}, 'and no line is torn' );
};

done_testing();

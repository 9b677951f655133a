#!/usr/bin/perl
# The search's own parts, loaded straight from their fragments: which files
# the walk takes, what text a page gives, the index and its refresh, the
# query reader, matching and snippets.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin    ();
use Encode     ();
use lib "$FindBin::Bin/lib";
use PQBench ();

my $scripts = "$FindBin::Bin/../scripts";
for my $fragment (
    qw(lib/base.pl lib/store.pl search/walk.pl search/extract.pl search/index.pl search/query.pl))
{
    my $path = "$scripts/$fragment";
    die "cannot read $path\n" if !-r $path;
    do $path;
    die "cannot load $path: $@" if $@;
}

sub write_file { return PQBench::write_file(@_) }

subtest 'file patterns: "*" never crosses "/", the rest is literal' => sub {
    my @cases = (
        [ '*.txt',      'notes.txt',     1 ],
        [ '*.txt',      'notes.txt.bak', 0 ],
        [ 'members.*',  'members.html',  1 ],
        [ 'members.*',  'membersXhtml',  0 ],
        [ 'a.b',        'axb',           0 ],
        [ 'docs/*.txt', 'docs/a.txt',    1 ],
        [ 'docs/*.txt', 'docs/x/a.txt',  0 ],
        [ '[ab]?',      '[ab]?',         1 ],
        [ '[ab]?',      'a1',            0 ],
        [ '*',          'any.html',      1 ],
        [ '*',          'd/any.html',    0 ],
    );
    for my $c (@cases) {
        my ( $glob, $name, $want ) = @{$c};
        is( $name =~ srch_glob_to_regex($glob) ? 1 : 0, $want, "'$glob' against '$name'" );
    }
};

my $root = tempdir( CLEANUP => 1 );
my $site = "$root/site";
write_file( "$site/index.html",             '<title>Home</title><p>apples</p>' );
write_file( "$site/notes.txt",              'apples in text' );
write_file( "$site/picture.jpg",            'apples' );
write_file( "$site/members/list.html",      '<title>Members</title>apples' );
write_file( "$site/shop/members/ok.html",   '<title>Nested members</title>apples' );
write_file( "$site/private/diary.html",     '<title>Diary</title>apples' );
write_file( "$site/.git/config.html",       'apples' );
write_file( "$site/.hidden.html",           'apples' );
write_file( "$site/shop/prices.html",       '<title>Prices</title>apples' );
write_file( "$site/shop/secret.draft.html", 'apples' );
write_file( "$site/docs/a.txt",             'apples' );
write_file( "$site/docs/deep/b.txt",        'apples' );
write_file( "$root/outside/outside.html",   'apples' );
symlink "$site/index.html", "$site/linked.html" or die $!;
symlink "$root/outside",    "$site/outlink"     or die $!;

subtest 'the walk skips links, dot entries and excluded folders and files' => sub {
    my $plan = srch_plan(
        starts        => { Site => "$site/" },
        main_label    => 'Site',
        exclude_dirs  => [ 'members',      "$site/private/" ],
        exclude_files => [ '*.draft.html', 'docs/*.txt' ],
    );
    my $walk = srch_walk( $plan, 0 );
    is_deeply(
        [ sort keys %{$walk} ],
        [   'docs/deep/b.txt', 'index.html', 'notes.txt', 'shop/members/ok.html',
            'shop/prices.html'
        ],
        'only plain pages and texts outside the exclusions'
    );
    is( $walk->{'notes.txt'}[0], 14, 'the size is recorded' );
    my $capped = srch_walk( $plan, 2 );
    is( scalar keys %{$capped}, 2, 'the file cap stops the walk' );
};

subtest 'extra start folders: inside the main one only, files listed once' => sub {
    my @warnings;
    local $SIG{__WARN__} = sub { push @warnings, @_ };
    my $plan = srch_plan(
        starts     => { Site => $site, Shop => "$site/shop", Away => "$root/outside" },
        main_label => 'Site',
    );
    like( "@warnings", qr/outside is not inside/, 'and the log says so' );
    is_deeply(
        [ map { "$_->{label}=$_->{rel}" } @{ $plan->{areas} } ],
        [ 'Shop=shop', 'Site=' ],
        'the folder outside the main one is left out'
    );
    my $walk = srch_walk( $plan, 0 );
    is( scalar( grep { m{\Ashop/prices} } keys %{$walk} ),
        1, 'a page under two start folders once' );
    ok( !eval { srch_plan( starts => { Other => $site }, main_label => 'Site' ); 1 },
        'no folder under the site name is an error' );
};

subtest 'page text and titles' => sub {
    my @cases = (
        [   'title, entities, inline tags joined, scripts dropped',
            '<html><head><title>Fish &amp; Chips</title><style>p{}</style></head><body>'
                . '<script>var hidden = 1;</script><p><b>S</b>ale &lt;now&gt; &#65;&#x42;'
                . '<!-- comment -->&nbsp;end</p></body></html>',
            'html',
            'Fish & Chips',
            'Sale <now> AB end'
        ],
        [   'first heading without a title',
            '<h1>Our <em>Farm</em></h1><p>x</p>',
            'html', 'Our Farm', 'Our Farm x'
        ],
        [ 'file name without any heading', '<p>only text</p>',  'html', 'page.html', 'only text' ],
        [ 'text files keep their markup as text', "a <b>\n\tc", 'text', 'page.html', 'a <b> c' ],
        [   'bad UTF-8 read as Windows-1252',
            "caf\xe9 \x93q\x94",
            'text',
            'page.html',
            "caf\x{e9} \x{201c}q\x{201d}"
        ],
        [ 'an unclosed comment ends the text', 'keep<!-- lost', 'html', 'page.html', 'keep' ],
    );
    for my $c (@cases) {
        my ( $label, $bytes, $kind, $title, $text ) = @{$c};
        my ( $got_title, $got_text ) = srch_extract( $bytes, $kind, 'page.html' );
        is_deeply( [ $got_title, $got_text ], [ $title, $text ], $label );
    }
};

sub build_index {
    my ( $plan, $walk, $old ) = @_;
    my $bytes = q{};
    open my $out, '>', \$bytes or die $!;
    my $reread = srch_index_write(
        out       => $out,
        plan      => $plan,
        walk      => $walk,
        old       => $old,
        max_bytes => 100_000
    );
    close $out;
    return ( $reread, $bytes );
}

subtest 'the index: built once, then only changed pages are read again' => sub {
    my $tree = "$root/small";
    write_file( "$tree/a.html", "<title>Alpha</title><p>red green caf\xc3\xa9</p>" );
    write_file( "$tree/b.txt",  'green blue' );
    write_file( "$tree/c.html", '<title>Gamma</title>blue' );
    my $plan = srch_plan( starts => { S => $tree }, main_label => 'S' );
    my $walk = srch_walk( $plan, 0 );
    my ( $reread, $bytes ) = build_index( $plan, $walk, undef );
    is( $reread, 3, 'a new index reads every page' );
    my $index = srch_index_load( \$bytes, $plan->{main} );
    ok( srch_index_is_current( $index, $walk ), 'it is current right after' );
    is( srch_index_text( $index, $index->{by_rel}{'a.html'} ),
        "red green caf\x{e9}",
        'stored text'
    );
    is( $index->{by_rel}{'c.html'}{title}, 'Gamma', 'stored title' );

    write_file( "$tree/b.txt", 'green blue and more' );
    unlink "$tree/c.html";
    write_file( "$tree/d.txt", 'new page' );
    $walk = srch_walk( $plan, 0 );
    ok( !srch_index_is_current( $index, $walk ),
        'a changed, removed and added page make it stale' );
    my ( $again, $next ) = build_index( $plan, $walk, $index );
    is( $again, 2, 'only the changed and the new page are read' );
    my $fresh = srch_index_load( \$next, $plan->{main} );
    is_deeply( [ sort keys %{ $fresh->{by_rel} } ], [ 'a.html', 'b.txt', 'd.txt' ],
        'pages listed' );
    is( srch_index_text( $fresh, $fresh->{by_rel}{'a.html'} ),
        "red green caf\x{e9}",
        'an unchanged page keeps its text'
    );
    is( srch_index_text( $fresh, $fresh->{by_rel}{'b.txt'} ),
        'green blue and more',
        'changed text'
    );

    is( srch_index_load( \$next, '/somewhere/else' ),
        undef, 'an index of another folder is not used' );
    for my $cut ( 1, 40, length($next) - 1 ) {
        my $short = substr $next, 0, $cut;
        is( srch_index_load( \$short, $plan->{main} ),
            undef, "an index cut at byte $cut is refused" );
    }
};

subtest 'reading the query' => sub {
    my %lim = (
        max_query         => 40,
        max_terms         => 3,
        max_term          => 10,
        msg_empty         => 'empty',
        msg_too_long      => 'long %d',
        msg_term_too_long => 'word %d',
        msg_too_many      => 'many %d',
    );
    my @cases = (
        [ 'words',                                   'red  Green',      [ 'red',     'Green' ] ],
        [ 'a quoted phrase is one term',             '"big  red" barn', [ 'big red', 'barn' ] ],
        [ 'an unclosed quote runs to the end',       'a "b c',          [ 'a',       'b c' ] ],
        [ 'repeats are dropped whatever their case', 'Red red RED',     ['Red'] ],
        [ 'punctuation is kept',                     '../etc a.*b',     [ '../etc', 'a.*b' ] ],
    );
    for my $c (@cases) {
        my ( $label, $q, $terms ) = @{$c};
        is_deeply( srch_parse_query( $q, \%lim )->{terms}, $terms, $label );
    }
    is_deeply(
        srch_parse_query( 'a b c d e', \%lim ),
        { terms => [qw(a b c)], notes => ['many 3'] },
        'extra words are dropped with a note'
    );
    my @errors = (
        [ 'nothing',           q{},              'empty' ],
        [ 'blanks and quotes', ' "" ',           'empty' ],
        [ 'too long',          'x' x 41,         'long 40' ],
        [ 'word too long',     'ok abcdefghijk', 'word 10' ],
    );
    for my $c (@errors) {
        my ( $label, $q, $error ) = @{$c};
        is( srch_parse_query( $q, \%lim )->{error}, $error, $label );
    }
};

subtest 'matching: every term, literally, ranked' => sub {
    my $tree = "$root/match";
    write_file( "$tree/apples.html", '<title>Apples</title><p>apples and pears, apples again</p>' );
    write_file( "$tree/pears.html",  '<title>Pears</title><p>pears only, an apples mention</p>' );
    write_file( "$tree/meta.txt",    'path ../etc/passwd and a.*b and (x|y) and 100% [z]' );
    write_file( "$tree/axb.txt",     'aXXb etc/passwd x y z' );
    write_file( "$tree/shop/fruit.txt", 'APPLES in capitals' );
    my $plan = srch_plan( starts => { S => $tree }, main_label => 'S' );
    my $walk = srch_walk( $plan, 0 );
    my ( undef, $bytes ) = build_index( $plan, $walk, undef );
    my $index = srch_index_load( \$bytes, $plan->{main} );
    my $rels  = sub {
        [ map { $_->[0]{rel} } @{ srch_match( $index, @_ ) } ]
    };

    is_deeply(
        $rels->( ['apples'], q{} ),
        [ 'apples.html', 'pears.html', 'shop/fruit.txt' ],
        'title and count put the best page first; case does not matter'
    );
    is_deeply(
        $rels->( [ 'apples', 'pears' ], q{} ),
        [ 'apples.html', 'pears.html' ],
        'all terms needed'
    );
    is_deeply( $rels->( [ 'apples', 'nowhere' ], q{} ), [], 'a missing term finds nothing' );
    is_deeply( $rels->( ['apples'], 'shop' ),           ['shop/fruit.txt'], 'limited to a folder' );
    for my $term ( '../etc', 'a.*b', '(x|y)', '100%', '[z]' ) {
        is_deeply( $rels->( [$term], q{} ), ['meta.txt'], "'$term' is matched as plain text" );
    }
    is_deeply( $rels->( ["pears\n\0"], q{} ), [], 'a term never runs across two pages' );
};

subtest 'snippets are escaped and mark the terms' => sub {
    my $esc = sub { my $s = shift; $s =~ s/&/&amp;/g; $s =~ s/</&lt;/g; $s =~ s/>/&gt;/g; $s };
    is( srch_snippet( 'say <b>Apples</b> & more', ['apples'], $esc ),
        'say &lt;b&gt;<mark>Apples</mark>&lt;/b&gt; &amp; more',
        'marked and escaped'
    );
    is( srch_snippet( 'a.*b and axxb', ['a.*b'], $esc ),
        '<mark>a.*b</mark> and axxb',
        'metacharacters mark only themselves'
    );
    my $long = join( q{ }, ('filler') x 100 ) . ' needle ' . join( q{ }, ('tail') x 100 );
    my $snip = srch_snippet( $long, ['needle'], $esc, 120 );
    like(
        $snip,
        qr/\A\x{2026} filler.*<mark>needle<\/mark> tail.* \x{2026}\z/,
        'cut around the first hit'
    );
    cmp_ok( length $snip, '<=', 140, 'and about as long as asked' );
};

done_testing();

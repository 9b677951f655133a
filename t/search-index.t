#!/usr/bin/perl
# The search's own parts, loaded straight from their fragments: which files
# the walk takes, what text a page gives, the index and its refresh, the
# query reader, matching and snippets.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin    ();
use lib "$FindBin::Bin/lib";
use PQBench ();

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

# The fragments share file lexicals (the tables), as in the script: load
# them as one piece of code.
my $scripts = "$FindBin::Bin/../scripts";
my $code    = join q{},
    map { PQBench::slurp("$scripts/$_") }
    qw(lib/base.pl lib/store.pl lib/entities.pl search/rules.pl search/walk.pl search/tables.pl search/extract.pl search/html.pl
    search/index.pl search/query.pl search/scan.pl);
eval "$code\n1;" or die "cannot load the search fragments: $@";   ## no critic (ProhibitStringyEval)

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
    my $walk = srch_walk_files( srch_walk( $plan, 0 ) );
    is_deeply(
        [ sort keys %{$walk} ],
        [   'docs/deep/b.txt', 'index.html', 'notes.txt', 'shop/members/ok.html',
            'shop/prices.html'
        ],
        'only plain pages and texts outside the exclusions'
    );
    is( $walk->{'notes.txt'}[0], 14, 'the size is recorded' );
    my ( %alone, %shared );
    my $serial = srch_walk( $plan, 0, \%alone );
    {
        local $plan->{walk_procs} = 3;
        is_deeply( srch_walk( $plan, 0, \%shared ),
            $serial, 'a walk shared among processes finds the same' );
        is_deeply( \%shared, \%alone, 'and reports the same' );
        is_deeply(
            srch_walk( $plan,                         2 ),
            srch_walk( { %{$plan}, walk_procs => 1 }, 2 ),
            'also when capped'
        );
    }
    my $capped = srch_walk( $plan, 2 );
    is_deeply( [ @{$capped}{qw(pages capped)} ], [ 2, 1 ], 'the file cap stops the walk' );
    is( scalar keys %{ srch_walk_files($capped) }, 2, 'with as many pages' );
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
        [ map {"$_->{label}=$_->{rel}"} @{ $plan->{areas} } ],
        [ 'Shop=shop', 'Site=' ],
        'the folder outside the main one is left out'
    );
    my $walk = srch_walk_files( srch_walk( $plan, 0 ) );
    is( scalar( grep {m{\Ashop/prices}} keys %{$walk} ), 1, 'a page under two start folders once' );
    ok( !eval { srch_plan( starts => { Other => $site }, main_label => 'Site' ); 1 },
        'no folder under the site name is an error' );
};

subtest 'page text, titles and descriptions' => sub {
    my @cases = (
        [   'title, entities, inline tags joined, scripts dropped',
            '<html><head><title>Fish &amp; Chips</title><style>p{}</style></head><body>'
                . '<script>var hidden = 1;</script><p><b>S</b>ale &lt;now&gt; &#65;&#x42;'
                . '<!-- comment -->&nbsp;end</p></body></html>',
            'html',
            'Fish & Chips',
            'Sale <now> AB end',
            q{}
        ],
        [   'first heading without a title',
            '<h1>Our <em>Farm</em></h1><p>x</p>',
            'html', 'Our Farm', 'Our Farm x', q{}
        ],
        [   'file name without any heading',
            '<p>only text</p>',
            'html', 'page.html', 'only text', q{}
        ],
        [   'text files keep their markup as text',
            "a <b>\n\tc", 'text', 'page.html', 'a <b> c', q{}
        ],
        [   'bad UTF-8 read as Windows-1252', "caf\xe9 \x93q\x94",
            'text',                           'page.html',
            "caf\x{e9} \x{201c}q\x{201d}",    q{}
        ],
        [ 'an unclosed comment ends the text', 'keep<!-- lost', 'html', 'page.html', 'keep', q{} ],
        [   'every named reference, old names without ";", numbers as browsers read them',
            '<p>&hearts; &NotEqualTilde; &Eacute;cole &eacute &copy2024 &notit; &#150; &#x1F600; &#0; &bogus;</p>',
            'html',
            'page.html',
            "\x{2665} \x{2242}\x{338} \x{c9}cole \x{e9} \x{a9}2024 \x{ac}it; \x{2013} \x{1f600} \x{fffd} &bogus;",
            q{}
        ],
        [   'the <main> element alone, menus and footer left out',
            '<title>T</title><nav><a href="/">Home</a><a href="/a">About</a></nav>'
                . '<main><h2>News</h2><p>Open <b>daily</b></p></main><footer>Contact</footer>',
            'html',
            'T',
            'News Open daily',
            q{}
        ],
        [   'without <main>: the body without its <nav>, side by side links apart',
            '<nav>Menu</nav><p><a href="a">One</a><a href="b">Two</a> <b>S</b>ale</p>',
            'html',
            'page.html',
            'One Two Sale',
            q{}
        ],
        [   'the meta description, in either attribute order',
            q{<head><meta content="Fresh &amp; local" NAME='Description'><title>T</title></head><p>x</p>},
            'html',
            'T',
            'x',
            'Fresh & local'
        ],
        [   'invisible characters dropped',
            "<p>ab\x{e2}\x{80}\x{8b}cd \x{e2}\x{80}\x{ae}rev\x{c2}\x{ad}ised</p>",
            'html', 'page.html', 'abcd revised', q{}
        ],
    );
    for my $c (@cases) {
        my ( $label, $bytes, $kind, @want ) = @{$c};
        is_deeply( [ srch_extract( $bytes, $kind, 'page.html' ) ], \@want, $label );
    }
};

# Each page's text as a browser shows it (t/fixtures/search-text.pl, which
# t/search-browser.t holds against Chromium).
subtest 'page text as a browser shows it' => sub {
    my @cases = do "$FindBin::Bin/fixtures/search-text.pl" or die "search-text.pl: $@ $!";
    for my $c (@cases) {
        my ( $label, $html, $want ) = @{$c};
        is( ( srch_extract( $html, 'html', 'page.html' ) )[1], $want, $label );
    }
};

subtest 'the tables hold every named reference' => sub {
    like( PQBench::slurp("$scripts/lib/entities.pl"), qr/^(?:.*\s)?hearts=2665\s/m, 'hearts' );
};

subtest 'matching forms: case, accents, ligatures and plurals meet' => sub {
    my @same = (
        [ "Caf\x{e9}s",   'CAFE' ],
        [ "cafe\x{301}",  "caf\x{e9}" ],
        [ "Stra\x{df}e",  'strasse' ],
        [ "\x{c6}sop",    'aesop' ],
        [ "\x{fb01}sh",   'fish' ],
        [ 'apples',       'apple' ],
        [ 'cities',       'city' ],
        [ 'boxes',        'box' ],
        [ 'churches',     'church' ],
        [ 'movies',       'movie' ],
        [ 'classes',      'class' ],
        [ 'Apples, cost', 'apple, costs' ],
    );
    for my $c (@same) {
        my ( $x, $y ) = @{$c};
        is( srch_canon($x), srch_canon($y), "'$x' is matched as '$y'" );
    }
    for my $c ( [ 'glass', 'glas' ], [ 'bus', 'bu' ], [ 'this', 'thi' ] ) {
        isnt( srch_canon( $c->[0] ), srch_canon( $c->[1] ), "'$c->[0]' keeps its s" );
    }
};

# The index brought in line with the pages as a search does it: the walk
# compared with the stored one where that belongs to the index, else
# (%opt has whole => 1) the whole walk with the index's page table.
sub fresh_index {
    my ( $plan, $dir, %opt ) = @_;
    my $walk  = srch_walk( $plan, 0 );
    my $index = srch_index_open( $dir, $plan->{main} );
    my $done  = srch_index_refresh(
        dir       => $dir,
        plan      => $plan,
        walk      => $walk,
        max_bytes => 100_000,
        index     => $index,
        changes   => delete $opt{whole} ? undef : scalar srch_index_changes( $dir, $index, $walk ),
        %opt
    );
    return ( $done, srch_index_open( $dir, $plan->{main} ) );
}

sub page_rels {
    my ($index) = @_;
    return [ sort keys %{ srch_index_pages($index) } ];
}

subtest 'the index: built once, then changed pages go to the delta' => sub {
    my $tree = "$root/small";
    my $data = "$root/small-data";
    mkdir $data or die $!;
    write_file( "$tree/a.html", "<title>Alpha</title><p>red green caf\xc3\xa9</p>" );
    write_file( "$tree/b.txt",  'green blue' );
    write_file( "$tree/c.html", '<title>Gamma</title>blue' );
    write_file( "$data/$_", 'left by a writer that died' ) for qw(index.tmp index.part2 delta.tmp);
    my $plan = srch_plan( starts => { S => $tree }, main_label => 'S' );
    my ( $done, $index ) = fresh_index( $plan, $data );
    is_deeply( [ @{$done}{qw(how read)} ], [ 'index', 3 ], 'a new index reads every page' );
    is_deeply( [ grep { -e "$data/$_" } qw(index.tmp index.part2 delta.tmp) ],
        [], 'stale temporary files are removed' );
    my $doc = sub { srch_index_doc( $index, srch_index_pages($index)->{ $_[0] }[0] ) };
    is_deeply(
        [ srch_index_texts( $index, $doc->('a.html') ) ],
        [ q{}, "red green caf\x{e9}" ],
        'stored text'
    );
    is( $doc->('c.html')->{title}, 'Gamma', 'stored title' );
    is( srch_index_refresh( dir => $data, plan => $plan, walk => srch_walk( $plan, 0 ) )->{how},
        'none', 'nothing to do right after' );
    my $built = PQBench::slurp("$data/index");

    write_file( "$tree/b.txt", 'green blue and more' );
    unlink "$tree/c.html";
    write_file( "$tree/d.txt", 'new page' );
    ( $done, $index ) = fresh_index( $plan, $data );
    is_deeply(
        [ @{$done}{qw(how read)} ],
        [ 'delta', 2 ],
        'only the changed and the new page are read'
    );
    is( PQBench::slurp("$data/index"), $built, 'and the index itself is not rewritten' );
    is_deeply( page_rels($index), [ 'a.html', 'b.txt', 'd.txt' ], 'pages listed' );
    is( ( srch_index_texts( $index, $doc->('b.txt') ) )[1], 'green blue and more', 'changed text' );
    my $rels = sub {
        [ map { srch_index_doc( $index, $_->[0] )->{rel} } @{ srch_match( $index, @_ ) } ];
    };
    is_deeply( $rels->( ['blue'] ),  ['b.txt'],             'the removed page is no longer found' );
    is_deeply( $rels->( ['green'] ), [ 'a.html', 'b.txt' ], 'the changed one is, in path order' );
    is_deeply( $rels->( ['page'] ),  ['d.txt'],             'and so is the new one' );

    write_file( "$tree/d.txt", 'new page, changed again' );
    ( $done, $index ) = fresh_index( $plan, $data );
    is_deeply( [ @{$done}{qw(how read)} ], [ 'delta', 1 ], 'a page of the delta changed again' );
    is_deeply( $rels->( ['again'] ),       ['d.txt'],      'found with its new text' );
    write_file( "$tree/d.txt", 'new page, changed again and more' );
    ( $done, $index ) = fresh_index( $plan, $data, whole => 1 );
    is_deeply(
        [ @{$done}{qw(how read)} ],
        [ 'delta', 1 ],
        'the same found without the stored walk'
    );
    is_deeply( $rels->( ['more'] ), [ 'b.txt', 'd.txt' ], 'and taken in' );

    write_file( "$tree/many/p$_.txt", "page $_ of many" ) for 1 .. 60;
    ( $done, $index ) = fresh_index( $plan, $data, per_process => 10 );
    is( $done->{how},  'index', 'a delta past its share of the site: the index is built again' );
    is( $done->{read}, 60,      'reading only the pages it did not hold, in several processes' );
    is_deeply( [ glob "$data/index.part*" ], [], 'which leave no files behind' );
    ok( !-e "$data/delta", 'without a delta' );
    is( scalar @{ $rels->( ['many'] ) }, 60, 'every page found' );
    is_deeply( $rels->( ['again'] ), ['d.txt'], 'the pages of the old delta kept' );

    is( srch_index_open( $data, '/somewhere/else' ),
        undef, 'an index of another folder is not used' );
    my $whole = PQBench::slurp("$data/index");
    for my $cut ( 1, 40, 1100, length($whole) - 1 ) {
        write_file( "$data/index", substr $whole, 0, $cut );
        is( srch_index_open( $data, $plan->{main} ), undef,
            "an index cut at byte $cut is refused" );
    }
    write_file( "$data/index",       $whole );
    write_file( "$tree/many/p1.txt", 'changed' );
    fresh_index( $plan, $data );
    my $delta = PQBench::slurp("$data/delta");
    write_file( "$data/delta", substr $delta, 0, -3 );
    is( srch_index_open( $data, $plan->{main} ), undef, 'a damaged delta is refused' );
    ( $done, $index ) = fresh_index( $plan, $data );
    is( $done->{how}, 'index', 'and the index is built again' );
};

subtest 'reading the query' => sub {
    my %lim = (
        max_query         => 40,
        max_terms         => 3,
        max_term          => 10,
        min_term          => 2,
        msg_empty         => 'empty',
        msg_too_long      => 'long %d',
        msg_term_too_long => 'word %d',
        msg_too_many      => 'many %d',
        msg_too_short     => 'short %d',
    );
    my @cases = (
        [ 'words',                                   'red  Green',      [ 'red',     'Green' ] ],
        [ 'a quoted phrase is one term',             '"big  red" barn', [ 'big red', 'barn' ] ],
        [ 'an unclosed quote runs to the end',       'ab "b c',         [ 'ab',      'b c' ] ],
        [ 'repeats are dropped whatever their case', 'Red red RED',     ['Red'] ],
        [ 'and whatever their accents or plural',    "Caf\x{e9} cafes", ["Caf\x{e9}"] ],
        [ 'punctuation is kept',                     '../etc a.*b',     [ '../etc', 'a.*b' ] ],
    );
    for my $c (@cases) {
        my ( $label, $q, $terms ) = @{$c};
        is_deeply( srch_parse_query( $q, \%lim )->{terms}, $terms, $label );
    }
    is_deeply(
        srch_parse_query( 'ab bc cd de ef', \%lim ),
        { terms => [qw(ab bc cd)], notes => ['many 3'] },
        'extra words are dropped with a note'
    );
    is_deeply(
        srch_parse_query( 'a red & b <', \%lim ),
        { terms => ['red'], notes => ['short 2'] },
        'single letters and lone signs are left out with a note'
    );
    my @errors = (
        [ 'nothing',           q{},              'empty' ],
        [ 'blanks and quotes', ' "" ',           'empty' ],
        [ 'too long',          'x' x 41,         'long 40' ],
        [ 'word too long',     'ok abcdefghijk', 'word 10' ],
        [ 'only short words',  'a b c d e f g',  'short 2' ],
        [ 'only signs',        '<< && %% ""',    'short 2' ],
    );
    for my $c (@errors) {
        my ( $label, $q, $error ) = @{$c};
        is( srch_parse_query( $q, \%lim )->{error}, $error, $label );
    }
};

# A small site with the things people type and pages hold.
my $fold = "$root/fold";
write_file( "$fold/cafe.html",
          "<title>Caf\xc3\xa9 Ol\xc3\xa9</title><main><p>The caf&eacute; opens at nine. "
        . "Fish &amp; chips, cr&egrave;me br&ucirc;l&eacute;e and two berries.</p></main>" );
write_file( "$fold/menu.html",
          '<title>Menu</title><nav><a href="/">Home</a><a href="/x">Cakes</a></nav>'
        . '<main><p>Our cakes: lemon, cherry &amp; apple.</p></main>' );
write_file( "$fold/shop.html",
    '<title>Farm shop</title><p>apples &#38; pears, boxes of eggs; 100% local &lt;fresh&gt;</p>' );
write_file( "$fold/apple-day.html",  '<title>Apple day</title><p>Once a year.</p>' );
write_file( "$fold/only-title.html", '<title>Opening hours</title><p>Monday to Friday.</p>' );
write_file( "$fold/sale.html",       '<title>Offers</title><p><b>S</b>ale of <i>pea</i>ches</p>' );
write_file( "$fold/notes.txt",       'path ../etc/passwd and a.*b and (x|y) aXXb' );
write_file( "$fold/blog/post.html",
          '<head><meta name="description" content="Our autumn news in brief."></head>'
        . '<p>Strawberries and a city tour: cities, boxes, a box.</p>' );

subtest 'a table of queries over a small site' => sub {
    my $plan = srch_plan( starts => { S => $fold }, main_label => 'S' );
    my $data = "$root/fold-data";
    mkdir $data or die $!;
    my ( undef, $index ) = fresh_index( $plan, $data, per_process => 2 );
    my @cases = (
        [ 'a word',                      ['cafe'],              ['cafe.html'] ],
        [ 'typed with its accent',       ["caf\x{e9}"],         ['cafe.html'] ],
        [ 'an accent from an entity',    [ 'creme', 'brulee' ], ['cafe.html'] ],
        [ 'in upper case',               ['CAFE'],              ['cafe.html'] ],
        [ 'a plural finds the singular', ['berry'],             ['cafe.html'] ],
        [ 'and the other way round',     ['cherries'],          ['menu.html'] ],
        [ 'plurals with -es',            ['box'],               [ 'blog/post.html', 'shop.html' ] ],
        [ 'an entity for a sign',        ['"fish & chips"'],    ['cafe.html'] ],
        [ 'a number reference',          ['"apples & pears"'],  ['shop.html'] ],
        [ 'escaped markup as text',      ['<fresh>'],           ['shop.html'] ],
        [ 'a word only in the title',    ['hours'],             ['only-title.html'] ],
        [   'title words first, then in path order',
            ['apple'],
            [ 'apple-day.html', 'menu.html', 'shop.html' ]
        ],
        [ 'menu text is not searched',        ['home'],             [] ],
        [ 'nor run together',                 ['homecakes'],        [] ],
        [ 'the description is',               ['autumn'],           ['blog/post.html'] ],
        [ 'every term needed',                [ 'apples', 'eggs' ], ['shop.html'] ],
        [ 'a phrase in order only',           ['"city tour"'],      ['blog/post.html'] ],
        [ 'a phrase out of order',            ['"tour city"'],      [] ],
        [ 'signs as typed',                   ['100%'],             ['shop.html'] ],
        [ 'a path',                           ['../etc'],           ['notes.txt'] ],
        [ 'regex signs are literal',          ['a.*b'],             ['notes.txt'] ],
        [ 'and match nothing else',           ['x.*y'],             [] ],
        [ 'part of a word is not a word',     ['straw'],            [] ],
        [ 'a phrase never runs across pages', ['"axxb opening"'],   [] ],
        [ 'a word split by inline tags',      [ 'sale', 'peach' ],  ['sale.html'] ],
    );
    my $walk = srch_walk( $plan, 0 );

    # The index, and the pages themselves as searched before it exists.
    my %way = (
        index => sub { ( $index, srch_match( $index, @_ ) ) },
        pages => sub {
            srch_scan(
                plan      => $plan,
                walk      => srch_walk_files($walk),
                terms     => $_[0],
                below     => $_[1],
                max_bytes => 100_000
            );
        },
    );
    for my $way ( sort keys %way ) {
        my $rels = sub {
            my ( $in, $found ) = $way{$way}->(@_);
            [ map { srch_index_doc( $in, $_->[0] )->{rel} } @{$found} ];
        };
        for my $c (@cases) {
            my ( $label, $terms, $want ) = @{$c};
            my @plain = map { my $t = $_; $t =~ s/\A"(.*)"\z/$1/; $t } @{$terms};
            is_deeply( $rels->( \@plain, q{} ), $want, "$way: $label: @{$terms}" );
        }
        is_deeply( $rels->( ['box'], 'blog' ), ['blog/post.html'], "$way: limited to a folder" );
    }
    my ( $in, $found ) = $way{pages}->( ['cafe'], q{} );
    is_deeply(
        [ srch_index_texts( $in, srch_index_doc( $in, $found->[0][0] ) ) ],
        [   srch_index_texts(
                $index, srch_index_doc( $index, srch_match( $index, ['cafe'], q{} )->[0][0] )
            )
        ],
        'the pages give the same texts for the snippets'
    );
};

subtest 'before the index: which pages are taken apart' => sub {
    my $needles = srch_scan_needles( ['creme'] );
    my @cases   = (
        [ 'the word itself',                          '<p>Creme</p>',                 1 ],
        [ 'not there',                                '<p>cream&nbsp;&amp; more</p>', 0 ],
        [ 'split by a tag',                           '<p>Cr<b>eme</b></p>',          1 ],
        [ 'in an attribute',                          '<meta content="creme">',       1 ],
        [ 'spelt with a reference for a letter',      '<p>cr&egrave;me</p>',          1 ],
        [ 'or with a number',                         '<p>cr&#232;me</p>',            1 ],
        [ 'a number for a letter in the ASCII range', '<p>cr&#101;me</p>',            1 ],
        [ 'a named sign in upper case',               '<p>cream&AMP;more</p>',        0 ],
        [ 'or in UTF-8',                              "<p>cr\xc3\xa8me</p>",          1 ],
        [ 'a text file keeps its signs',              'cr&egrave;me',                 0, 'text' ],
    );
    for my $c (@cases) {
        my ( $label, $bytes, $want, $kind ) = @{$c};
        is( srch_scan_may_match( $bytes, $kind || 'html', $needles ) ? 1 : 0, $want, $label );
    }
};

subtest 'the work of a query is bounded by its terms and the pages, not by what it asks' => sub {
    my $tree = "$root/cost";
    my $data = "$root/cost-data";
    mkdir $data or die $!;
    my @words = map {"w$_"} 1 .. 30;
    for my $n ( 1 .. 200 ) {
        write_file( "$tree/p$n.html",
            '<p>' . join( q{ }, ( map {"$_ $_ $_"} @words ), 'ab' x 50 ) . '</p>' );
    }
    my $plan = srch_plan( starts => { S => $tree }, main_label => 'S' );
    my ( undef, $index ) = fresh_index( $plan, $data );
    my %lim = (
        max_query => 200,
        max_terms => 8,
        max_term  => 60,
        min_term  => 2,
        map { ( "msg_$_" => "$_ %d" ) } qw(empty too_long term_too_long too_many too_short)
    );
    my @queries = (
        [ 'many one-letter words',       join( q{ }, 'a' .. 'z' ) ],
        [ 'eight words on every page',   join( q{ }, @words[ 0 .. 9 ] ) ],
        [ 'eight phrases on every page', join( q{ }, map {qq{"$words[$_] $words[$_]"}} 0 .. 9 ) ],
        [ 'a phrase of many words',      '"' . join( q{ }, @words[ 0 .. 11 ] ) . '"' ],
        [ 'a long run of one letter',    'ab' x 30 ],
    );
    for my $c (@queries) {
        my ( $label, $q ) = @{$c};
        my $parsed = srch_parse_query( $q, \%lim );
        my $terms  = $parsed->{terms} || [];
        %{ srch_work() } = ();
        srch_match( $index, $terms, q{} );
        my $work = srch_work();
        cmp_ok( scalar @{$terms}, '<=', 8, "$label: at most 8 terms" );
        cmp_ok(
            $work->{postings} || 0,
            '<=',
            2 * 8 * 200,
            "$label: postings read within two words a term"
        );
        cmp_ok( $work->{pages_read} || 0,
            '<=', 8 * 200, "$label: each page's text read at most once a term" );
    }
    %{ srch_work() } = ();
    my $found = srch_match( $index, ['w1'], q{} );
    is( scalar @{$found},               200, 'a word on every page finds them all' );
    is( $found->[0][1],                 3,   'scored by its count' );
    is( srch_work()->{pages_read} || 0, 0,   'from the postings alone' );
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
    is( srch_snippet( "Our Caf\x{e9}s, one cafe and a cafeteria", [ 'cafe', 'one' ], $esc ),
        "Our <mark>Caf\x{e9}s</mark>, <mark>one</mark> <mark>cafe</mark> and a cafeteria",
        'what matched is marked as the page writes it, whole words only'
    );
    is( srch_snippet( 'see ((x|y)) and "a b"', [ '(x|y)', 'a b' ], $esc ),
        'see (<mark>(x|y)</mark>) and "<mark>a b</mark>"',
        'signs are marked as far as they match'
    );
    is( srch_snippet( "see ((x|y)) and caf\x{e9}", [ '(x|y)', 'cafe' ], $esc ),
        "see (<mark>(x|y)</mark>) and <mark>caf\x{e9}</mark>",
        'also in a text with accents'
    );
    is( srch_snippet( 'Nothing here', ['cafe'], $esc, 220, 'A cafe summary' ),
        'A <mark>cafe</mark> summary',
        'no term in the text: the description'
    );
    is( srch_snippet( 'Nothing here', ['cafe'], $esc, 220, q{} ), 'Nothing here', 'else the text' );
    my $long = join( q{ }, ('filler') x 100 ) . ' needle ' . join( q{ }, ('tail') x 100 );
    my $snip = srch_snippet( $long, ['needle'], $esc, 120 );
    like(
        $snip,
        qr/\A\x{2026} filler.*<mark>needle<\/mark> tail.* \x{2026}\z/,
        'cut around the first hit'
    );
    cmp_ok( length $snip, '<=', 140, 'and about as long as asked' );

    # Words far into a long page, after many words that begin alike.
    my $far = join( q{ }, ('needlework needless') x 20_000 ) . ' needle here';
    like(
        srch_snippet( $far, ['needle'], $esc ),
        qr{<mark>needle</mark> here},
        'a word past 64 KB of text'
    );
    my $accents = join( q{ }, ('caf') x 40_000 ) . " Caf\x{e9} corner";
    like(
        srch_snippet( $accents, ['cafe'], $esc ),
        qr{<mark>Caf\x{e9}</mark> corner},
        'and one spelt with an accent'
    );
};

done_testing();

#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# The generated site search under a real web server: results, exclusions,
# hostile queries, limits, pages of results, index refresh, start folders
# and parallel searches on a fresh index.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;
use Fcntl       qw(:flock);
use Time::HiRes ();

my $bench = PQBench->start;
my $docs  = $bench->docroot;

# A page of the test site, by its path under the document root.
sub put {
    my ( $rel, $text ) = @_;
    return PQBench::write_file( "$docs/$rel", $text );
}

put( 'index.html',
    '<html><head><title>Hill Farm &amp; Shop</title></head><body><p>Fresh apples daily.</p></body></html>'
);
put( 'orchard.html',
    '<title>The Orchard</title><p>Apples, apples and more apples. Pears too.</p>' );
put( 'notes.txt', "Plain apples note: 3 < 4 & path ../etc/passwd and a.*b and (x|y)\n" );
put( 'evil.html',
    '<title>Evil &lt;script&gt;alert(1)&lt;/script&gt;</title><p>apples &lt;img src=x onerror=alert(2)&gt;</p>'
);
put( 'private/diary.html', '<title>Diary</title>apples in private' );
put( 'old.bak',            'apples in a backup' );
put( 'secret.txt',         'apples in a secret' );
put( '.hidden/page.html',  'apples hidden' );
put( 'photo.jpg',          'apples in a picture' );
put( 'shop/prices.html',   '<title>Prices</title><p>apples cost little; honey too.</p>' );
symlink "$docs/orchard.html", "$docs/linked.html" or die $!;
symlink '/etc',               "$docs/etclink"     or die $!;

my $url = $bench->install('search');

sub search {
    my ( $query, $to ) = @_;
    return $bench->get( ( $to || $url ) . "?$query" );
}

# Waits for the index a first search left to be built in the background.
sub index_built {
    my ($name) = @_;
    my $data = $bench->data_dir($name);
    for ( 1 .. 600 ) {
        if ( -s "$data/index" && open my $lock, '>>', "$data/index.lock" ) {
            return 1 if flock $lock, LOCK_EX | LOCK_NB;
        }
        Time::HiRes::sleep(0.05);
    }
    return 0;
}

sub hits {
    my ($html) = @_;
    return [ map { PQBench::html_unescape($_) } $html =~ /<li><a href="([^"]+)">/g ];
}

subtest 'the generated script and its support files' => sub {
    my $script = $bench->script_path('search');
    my $check  = PQBench::capture( PQBench::perl_for($script), '-wc', $script );
    like( $check, qr/syntax OK/, 'perl -wc passes' );
    unlike( $check, qr/line \d+/, 'without warnings' );
    my $critic = `perlcritic --exclude TestingAndDebugging::RequireUseStrict $script 2>&1`;
    like( $critic, qr/source OK/, 'perlcritic passes' ) or diag $critic;
    my $gen      = $bench->generated('search');
    my $snippets = do { local ( @ARGV, $/ ) = "$gen/search.scriptlets.html"; <> };
    like( $snippets, qr/action="\Q$url\E"/, 'the search box reaches the script' );
    my $readme = do { local ( @ARGV, $/ ) = "$gen/search.readme.html"; <> };
    like( $readme, qr/Hill Farm Shop/, 'the read-me names the site' );
    unlike( $snippets . $readme, qr/\$(?:SITENAME|SCRIPTURL)\$/, 'no placeholder is left' );
};

subtest 'the form alone, then results with titles, links and marked snippets' => sub {
    my $res = $bench->get($url);
    is( $res->{status}, 200, 'status' );
    like( $res->{content}, qr/<input type="search"[^>]*name="q"/, 'a search box' );
    unlike( $res->{content}, qr/found for/, 'and no results' );

    $res = search('q=apples');
    my $base = $bench->base_url;
    is_deeply(
        hits( $res->{content} ),
        [ map {"$base$_"} qw(orchard.html evil.html index.html notes.txt shop/prices.html) ],
        'every page with the word, the most relevant first'
    );
    like( $res->{content}, qr/5 pages found for <strong>apples<\/strong>/,        'counted' );
    like( $res->{content}, qr{<a href="\Q${base}\Eorchard.html">The Orchard</a>}, 'titles' );
    like( $res->{content}, qr{<mark>Apples</mark>, <mark>apples</mark> and more}, 'terms marked' );
    like( $res->{content}, qr/3 &lt; 4 &amp; path/, 'snippet text escaped' );
    is_deeply(
        hits( search('q=APPLES+honey')->{content} ),
        ["${base}shop/prices.html"],
        'every word needed'
    );
    like( search('q=%22apples+cost%22')->{content}, qr/1 page found/, 'a quoted phrase' );
    like( search('q=zebra')->{content}, qr/No pages contain all of these words/, 'nothing found' );
};

subtest 'excluded folders and files, dot folders and links never appear' => sub {
    my $found = join q{ }, @{ hits( search('q=apples')->{content} ) };
    for my $never (qw(private/ old.bak secret.txt .hidden photo.jpg linked.html etclink cgi-bin)) {
        unlike( $found, qr/\Q$never\E/, "$never is left out" );
    }
    like(
        search('q=root%3Ax')->{content},
        qr/No pages contain/,
        'nothing is read through a link to /etc'
    );
};

# Blanks typed around the "|" between exclusions are not part of them.
subtest 'the check page says what is searched, what is left out and why' => sub {
    put( 'staff/.htaccess', "AddType text/html .shtml\nRequire all denied\n" );
    put( 'staff/rota.html', '<p>apples for staff</p>' );
    my $checked = $bench->install(
        'search',
        as  => 'checked',
        set => {
            SrchExcldDirs  => 'private |stats,logs| index.html',
            SrchExcldFyles => ' secret.*|*.draft|orchard.html '
        }
    );
    my $page = $bench->check_page($checked)->{content};
    my %row;
    while ( $page =~ m{<li class="pq-check-(\w+)"><strong>\w+ \S+ ([^<]+):</strong> ([^<]*)</li>}g )
    {
        push @{ $row{$2} }, "$1: " . PQBench::html_unescape($3);
    }
    like "@{ $row{'Start folder'} }", qr{\Aok: The start folder of the site, \Q$docs\E, is there},
        'the start folder';
    is_deeply $row{Pages}, ['ok: The search can index 4 pages.'], 'the pages it can index';
    like "@{ $row{'Excluded folder'} }",
        qr{ok: "private" leaves out the folder \Q$docs\E/private\.}, 'a folder excluded';
    like "@{ $row{'Excluded folder'} }", qr{"stats,logs" matches no folder.*separated by "\|"},
        'commas are no separator';
    like "@{ $row{'Excluded folder'} }", qr{"index\.html" names a file, not a folder},
        'a file given as a folder';
    is_deeply [ sort @{ $row{'Excluded files'} } ],
        [
        'note: "*.draft" matches no page, so it leaves out nothing.',
        'ok: "orchard.html" leaves out 1 file.',
        'ok: "secret.*" leaves out 1 file.'
        ],
        'each file pattern with what it left out';
    like "@{ $row{'Closed folder'} }",
        qr{\Q$docs\E/staff and everything below it .*\(line 2: Require all denied\)},
        'the folder closed by the server, with the line that closes it';

    my $lost
        = $bench->install( 'search', as => 'lost', set => { SearchStartPath => "$docs/nowhere" } );
    $page = $bench->check_page($lost)->{content};
    like $page,
        qr{pq-check-problem"><strong>Problem \S+ Start folder:</strong> The start folder of the site, \Q$docs\E/nowhere, cannot be searched: there is no such folder},
        'a start folder that is not there is a problem';
    my $res = $bench->get("$lost?q=apples");
    is $res->{status}, 500, 'a search then fails';
    like $res->{content}, qr/The search is not set up correctly yet/,
        'saying so, not that nothing matched';
    unlike $res->{content}, qr/No pages contain/, 'and never that nothing matched';
    like $bench->error_log,
        qr{start folder \Q$docs\E/nowhere \("Hill Farm Shop"\) cannot be searched},
        'the log names the folder';
    my $capped = $bench->install( 'search', as => 'capped', settings => { SearchMaxFiles => 2 } );
    like search( 'q=apples', $capped )->{content},
        qr{<p class="pq-note">Only the first 2 pages of this site are searched\.</p>},
        'a site past $SearchMaxFiles: every search says how much it covers';
    like $bench->check_page($capped)->{content},
        qr{Problem \S+ Pages:</strong> The site has more pages than \$SearchMaxFiles \(2\): searches cover the first 2 only},
        'and so does the check page';
    unlink "$docs/staff/.htaccess", "$docs/staff/rota.html";
    rmdir "$docs/staff";
};

subtest 'hostile queries are text, escaped and matched literally' => sub {
    my $res = search('q=%3Cscript%3Ealert(1)%3C%2Fscript%3E');
    unlike( $res->{content}, qr/<script>/, 'markup in the query is not echoed raw' );
    like(
        $res->{content},
        qr/value="&lt;script&gt;alert\(1\)&lt;\/script&gt;"/,
        'it is kept in the box, escaped'
    );
    $res = search('q=alert');
    unlike( $res->{content}, qr/<script>|<img src=x/, 'markup in a page title or text stays text' );
    like(
        $res->{content},
        qr/Evil &lt;script&gt;alert\(1\)&lt;\/script&gt;/,
        'the title shows as text'
    );

    my @literal = (
        [ 'a path',                                'q=..%2Fetc%2Fpasswd', 1 ],
        [ 'regex metacharacters',                  'q=a.*b',              1 ],
        [ 'an alternation',                        'q=(x%7Cy)',           1 ],
        [ 'a pattern that would match as a regex', 'q=x.*y',              0 ],
        [ 'a bracket class',                       'q=%5Ba-z%5D',         0 ],
    );
    for my $c (@literal) {
        my ( $label, $query, $count ) = @{$c};
        my $html = search($query)->{content};
        is( scalar @{ hits($html) }, $count, "$label: matched as plain text" );
        unlike( $html, qr/root:x:0:0/, "$label: no file outside the site is shown" );
    }

    my @refused = (
        [ 'NUL',         'q=apples%00',                      400 ],
        [ 'bad UTF-8',   'q=%C3%28',                         400 ],
        [ 'many fields', join( '&', map {"f$_=1"} 1 .. 40 ), 400 ],
    );
    for my $c (@refused) {
        my ( $label, $query, $status ) = @{$c};
        is( search($query)->{status}, $status, "$label refused" );
    }
    my $post = $bench->post_form( $url, { q => 'apples' } );
    is( $post->{status},         405,         'POST is refused' );
    is( $post->{headers}{allow}, 'GET, HEAD', 'saying what is allowed' );
};

subtest 'the limits on what is typed' => sub {
    my @cases = (
        [ 'blank', 'q=+++', 'Please type a word or two to search for.' ],
        [   'too long',
            'q=' . ( 'a' x 201 ),
            'Your search is too long. Please use at most 200 characters.'
        ],
        [   'word too long', 'q=' . ( 'b' x 61 ),
            'A search word can be at most 60 characters long.'
        ],
        [   'too many words',
            'q=' . join( '+', 'apples', map {"w$_"} 1 .. 9 ),
            'Only the first 8 words of your search were used.'
        ],
    );
    for my $c (@cases) {
        my ( $label, $query, $message ) = @{$c};
        like( search($query)->{content}, qr/\Q$message\E/, $label );
    }
};

subtest 'pages of results' => sub {
    my $paged
        = $bench->install( 'search', as => 'paged', settings => { SearchResultsPerPage => 2 } );
    my $first = search( 'q=apples', $paged )->{content};
    is( scalar @{ hits($first) }, 2, 'two on a page' );
    like( $first, qr/Page 1 of 3/, 'three pages' );
    my ($next) = $first =~ /<a rel="next" href="([^"]+)">Next/;
    like( PQBench::html_unescape($next), qr/\?q=apples&page=2\z/, 'the next page keeps the query' );
    my $last = search( 'q=apples&page=3', $paged )->{content};
    is( scalar @{ hits($last) }, 1, 'the last page holds the rest' );
    like( $last, qr/<ol class="pq-results" start="5">/, 'numbered on' );
    like(
        search( 'q=apples&page=999', $paged )->{content},
        qr/Page 3 of 3/,
        'past the end: the last page'
    );
};

subtest 'the index follows the pages: only changed pages are read again' => sub {
    my $fresh
        = $bench->install( 'search', as => 'fresh', settings => { SearchRecheckSeconds => 0 } );
    my $log = sub {
        my @n = $bench->error_log =~ /index refreshed: (\d+) pages, (\d+) read/g;
        [ @n[ -2, -1 ] ];
    };
    like(
        search( 'q=apples', $fresh )->{content},
        qr/5 pages found/,
        'the first search reads the pages themselves'
    );
    ok( index_built('fresh'), 'and leaves the index to be built' );
    my $data = $bench->data_dir('fresh');
    ok( -s "$data/index", 'which is kept in the data folder' );
    like( PQBench::slurp("$data/build.log"), qr/index built: 5 pages, 5 read/,
        'its log there too' );
    like( search( 'q=apples', $fresh )->{content}, qr/5 pages found/, 'then it answers' );
    is( sprintf( '%o', ( stat $data )[2] & oct 777 ), '700', 'which is the owner\'s alone' );

    put( 'orchard.html', '<title>The Orchard</title><p>Only quinces now.</p>' );
    put( 'new.html',     '<title>New</title><p>apples and quinces</p>' );
    unlink "$docs/notes.txt";
    my $html = search( 'q=quinces', $fresh )->{content};
    like( $html, qr/2 pages found/, 'a changed and an added page are found at once' );
    unlike( search( 'q=passwd', $fresh )->{content}, qr/found for/, 'a removed page is gone' );
    unlike( join( q{ }, @{ hits( search( 'q=apples', $fresh )->{content} ) } ),
        qr/orchard/, 'the old text of the changed page is gone' );
    is_deeply( $log->(), [ 5, 2 ], 'the refresh read only the two changed pages' );
    put( 'orchard.html',
        '<title>The Orchard</title><p>Apples, apples and more apples. Pears too.</p>' );
    put( 'notes.txt', "Plain apples note: 3 < 4 & path ../etc/passwd and a.*b and (x|y)\n" );
    unlink "$docs/new.html";
};

subtest 'an index that cannot take in changes still answers' => sub {
    my $url = $bench->install( 'search', as => 'stuck', settings => { SearchRecheckSeconds => 0 } );
    like( search( 'q=apples', $url )->{content}, qr/5 pages found/, 'built' );
    index_built('stuck');
    my $data = $bench->data_dir('stuck');

    # A folder where the new delta must go makes writing it fail, as a full
    # disk would.
    mkdir "$data/delta.tmp" or die $!;
    put( 'stuck.html', '<title>Stuck</title><p>apples and medlars</p>' );
    my $res = search( 'q=apples', $url );
    is( $res->{status}, 200, 'the search answers' );
    like( $res->{content},   qr/5 pages found/,                       'from the pages it holds' );
    like( $bench->error_log, qr/could not take in the changed pages/, 'and the log says why' );
    rmdir "$data/delta.tmp" or die $!;
    like(
        search( 'q=medlars', $url )->{content},
        qr/1 page found/,
        'the next search takes them in'
    );
    unlink "$docs/stuck.html";
};

subtest 'a damaged index is rebuilt' => sub {
    my $index = $bench->data_dir('fresh') . '/index';
    open my $fh, '>', $index or die $!;
    print {$fh} "PQSEARCH1\tgarbage\n";
    close $fh;
    like(
        search( 'q=apples', $bench->base_url . 'cgi-bin/fresh/search.cgi' )->{content},
        qr/5 pages found/,
        'the search still answers'
    );
};

subtest 'the recheck interval trusts the index for a while' => sub {
    my $lazy
        = $bench->install( 'search', as => 'lazy', settings => { SearchRecheckSeconds => 3600 } );
    like(
        search( 'q=apples', $lazy )->{content},
        qr/5 pages found/,
        'first search builds the index'
    );
    index_built('lazy');
    put( 'later.html', '<title>Later</title>apples' );
    like(
        search( 'q=apples', $lazy )->{content},
        qr/5 pages found/,
        'a new page waits for the interval'
    );
    unlink "$docs/later.html";
};

subtest 'extra start folders give a choice of where to search' => sub {
    my $areas = $bench->install( 'search', as => 'areas' );
    my $path  = $bench->script_path('areas');
    open my $in, '<:raw', $path or die $!;
    my $text = do { local $/ = undef; <$in> };
    close $in;
    $text =~ s/^#(\t,"Label 2"=>)"[^"]*"/$1"$docs\/shop"/m or die 'no Label 2 line';
    $text =~ s/^#(\t,"Label 3"=>)"[^"]*"/$1"\/elsewhere"/m or die 'no Label 3 line';
    open my $out, '>:raw', $path or die $!;
    print {$out} $text;
    close $out;
    my $html = search( 'q=apples', $areas )->{content};
    like(
        $html,
        qr/<option value="Label 2">Label 2<\/option>/,
        'the folder inside the site is offered'
    );
    unlike( $html, qr/Label 3/, 'the one outside is not' );
    like( $html, qr/5 pages found/, 'the whole site by default' );
    is_deeply(
        hits( search( 'q=apples&in=Label+2', $areas )->{content} ),
        [ $bench->base_url . 'shop/prices.html' ],
        'only that folder when chosen'
    );
};

subtest 'parallel searches on a fresh index all answer' => sub {
    my $busy   = $bench->install( 'search', as => 'busy' );
    my @counts = $bench->parallel(
        8,
        sub {
            my $html
                = search( 'q=apples', $bench->base_url . 'cgi-bin/busy/search.cgi' )->{content};
            return $html =~ /(\d+) pages found/ ? $1 : 'none';
        }
    );
    is_deeply( \@counts, [ (5) x 8 ], 'each finds the same pages' );
    like(
        search( 'q=apples', $busy )->{content},
        qr/5 pages found/,
        'and the index is whole afterwards'
    );
};

done_testing();

#!/usr/bin/perl
# The site search attacked over HTTP: other scripts' private data on the
# same site, folders the server refuses, start-folder and page parameters
# that try to leave the site, and snippet marking around markup.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;
use HTTP::Tiny;

my $bench = PQBench->start;
my $docs  = $bench->docroot;

# A page of the test site, by its path under the document root.
sub put {
    my ( $rel, $text ) = @_;
    return PQBench::write_file( "$docs/$rel", $text );
}

sub hits {
    my ($html) = @_;
    return [ map { PQBench::html_unescape($_) } $html =~ /<li><a href="([^"]+)">/g ];
}

put( 'index.html',       '<title>Home</title><p>Welcome, farmers.</p>' );
put( 'staff/.htaccess',  "# staff only\nRequire all denied\n" );
put( 'staff/rota.html',  '<title>Rota</title><p>farmers rota and wages</p>' );
put( 'legacy/.htaccess', "Order deny,allow\nDeny from all\n" );
put( 'legacy/old.txt',   'farmers of old, wages' );
put( 'public/.htaccess',
    "Options -Indexes\nErrorDocument 404 /missing.html\nAddType text/html .shtml\n" );

# Each a way an .htaccess closes a folder, or part of it, to some visitors.
my @closing = (
    [ 'Require all denied',    "# staff only\nRequire all denied\n" ],
    [ 'Order and Deny',        "Order deny,allow\nDeny from all\n" ],
    [ 'an <IfModule> wrapper', "<IfModule mod_authz_core.c>\n  Require all denied\n</IfModule>\n" ],
    [ 'a <Limit> block',       "<Limit GET POST>\n order deny,allow\n deny from all\n</Limit>\n" ],
    [ 'a <RequireAll> block',  "<RequireAll>\n  Require ip 10.0.0.0/8\n</RequireAll>\n" ],
    [ 'a <Files> block',       "<Files \"draft.html\">\n  Require all denied\n</Files>\n" ],
    [   'Basic auth',
        "AuthType Basic\nAuthName \"Members\"\nAuthUserFile /x/.htpasswd\nRequire valid-user\n"
    ],
    [ 'Require ip',              "Require ip 192.168.1\n" ],
    [ 'Order allow,deny alone',  "Order allow,deny\n" ],
    [ 'lower case, indented',    "\t  require   user  ann\n" ],
    [ 'a continued line',        "Options -Indexes \\\n  +FollowSymLinks\nDeny \\\n from all\n" ],
    [ 'CR line ends',            "Options -Indexes\rRequire all denied\r" ],
    [ 'an unreadable .htaccess', undef ],
    [ 'after a UTF-8 BOM',       "\xef\xbb\xbfRequire all denied\n" ],
    [ 'indented by a vertical tab',   "\x0bRequire all denied\n" ],
    [ 'indented by a no-break space', "\xc2\xa0Require all denied\n" ],
    [ 'a directive name continued',   "Req\\\nuire all denied\n" ],
    [ 'RedirectMatch 403',            "RedirectMatch 403 ^/\n" ],
    [ 'RedirectMatch 404',            "RedirectMatch 404 .*\n" ],
    [ 'Redirect gone',                "Redirect gone /closed\n" ],
    [ 'RewriteRule [F]',              "RewriteEngine On\nRewriteRule ^ - [F]\n" ],
    [ 'RewriteRule [G]',              "RewriteEngine on\nrewriterule .* - [L,G]\n" ],
    [ 'RewriteRule R=403',            "RewriteEngine On\nRewriteRule ^(.*)\$ - [R=403,L]\n" ],
    [   'RewriteCond with [F]',
        "RewriteEngine On\nRewriteCond %{REMOTE_ADDR} !^10\\. [F]\nRewriteRule ^ /x [R]\n"
    ],
    [ 'an internal rewrite',        "RewriteEngine On\nRewriteRule ^(.*)\$ index.php [L]\n" ],
    [ 'SSLRequireSSL',              "SSLRequireSSL\n" ],
    [ 'Satisfy',                    "Satisfy any\n" ],
    [ 'an unknown directive',       "NoSuchDirective on\n" ],
    [ 'Options the server refuses', "Options -Indexes +Nonsense\n" ],
);

# Rules that leave every page open to every visitor: the folder is searched.
my @harmless = (
    [   'options, error pages, types',
        "Options -Indexes\nErrorDocument 404 /missing.html\nAddType text/html .shtml\n"
    ],
    [   'headers and expiry in sections',
        "<IfModule mod_headers.c>\n  Header set Cache-Control \"max-age=60\"\n</IfModule>\n"
            . "<ifmodule mod_expires.c>\nExpiresActive On\nExpiresByType text/html \"access plus 1 hour\"\n</ifmodule>\n"
    ],
    [   'charset and index',
        "\xef\xbb\xbf# site rules\nAddDefaultCharset UTF-8\nDirectoryIndex index.html \\\n  index.htm\n"
    ],
    [   'a redirect to https',
        "RewriteEngine On\nRewriteCond %{HTTPS} off [NC]\nRewriteRule ^(.*)\$ https://%{HTTP_HOST}/\$1 [R=301,L]\n"
    ],
    [ 'a permanent Redirect', "Redirect 301 /old.html /new.html\nRedirectMatch ^/x(.*) /y\$1\n" ],
);

for my $n ( 0 .. $#closing ) {
    my $rule = $closing[$n][1];
    if ( defined $rule ) { put( "closed/c$n/.htaccess", $rule ) }
    else { mkdir "$docs/closed/c$n" or die $!; mkdir "$docs/closed/c$n/.htaccess" or die $! }
    put( "closed/c$n/page.html",       "<title>Closed</title><p>farmers secretword$n</p>" );
    put( "closed/c$n/below/deep.html", "<p>farmers deepword$n</p>" );
}
put( 'public/farm.html',
    '<title>Farm</title><p>farmers market: lt &lt; amp &amp; gt &gt; quot &quot; mark &lt;mark&gt;</p>'
);
for my $n ( 0 .. $#harmless ) {
    put( "open/o$n/.htaccess",       $harmless[$n][1] );
    put( "open/o$n/below/page.html", "<p>farmers openword$n</p>" );
}
symlink '/etc/passwd', "$docs/passwd.txt" or die $!;

subtest 'other scripts\' data folders and refused folders are not searched' => sub {

    # Scripts installed inside the document root, with the folder of the
    # scripts not excluded from the search.
    my $book
        = $bench->install( 'guestbook', settings => { FormMinSeconds => 0, NotifyAdmin => 0 } );
    my $token = PQBench::form_value( $bench->get($book)->{content}, 'pq_token' );
    like $bench->post_form(
        $book,
        {   action     => 'sign',
            name       => 'Zed',
            email      => 'zed.private@example.org',
            comment    => 'farmers unite',
            pq_website => q{},
            pq_token   => $token
        }
    )->{content}, qr/Thank you/, 'a guestbook entry with a private address';
    my $url = $bench->install( 'search', set => { SrchExcldDirs => 'private' } );

    my $found = join q{ }, @{ hits( $bench->get("$url?q=farmers")->{content} ) };
    like $found,   qr{public/farm\.html}, 'a folder with other .htaccess lines is searched';
    unlike $found, qr{closed/},           'no folder closed by its .htaccess';
    unlike $found, qr{guestbook-data|entries\.txt}, 'the guestbook\'s data folder is not';
    unlike $found, qr{staff/},                      'nor a folder that "Require all denied" closes';
    unlike $found, qr{legacy/},                     'nor one that "Deny from all" closes';
    for my $private (qw(zed.private ratelimit wages)) {
        like $bench->get("$url?q=$private")->{content}, qr/No pages contain/,
            "nothing found for $private";
    }
    like $bench->get("$url?q=root%3Ax")->{content}, qr/No pages contain/,
        'a link to /etc/passwd is not read';
};

subtest 'folders closed by .htaccess in any way are left out with all below them' => sub {
    my $url = $bench->install(
        'search',
        as       => 'closed',
        set      => { SrchExcldDirs      => 'cgi-bin' },
        settings => { SearchMaxPerClient => 0 }
    );
    for my $n ( 0 .. $#closing ) {
        my $found = join q{ }, @{ hits( $bench->get("$url?q=secretword$n")->{content} ) },
            @{ hits( $bench->get("$url?q=deepword$n")->{content} ) };
        is $found, q{}, "$closing[$n][0]: neither the folder nor the one below it";
    }

    for my $n ( 0 .. $#harmless ) {
        is_deeply hits( $bench->get("$url?q=openword$n")->{content} ),
            [ $bench->base_url . "open/o$n/below/page.html" ], "$harmless[$n][0]: searched";
    }

    # A start folder inside a closed one is closed too.
    my $inner = $bench->install( 'search', as => 'inner' );
    my $path  = $bench->script_path('inner');
    my $text  = PQBench::slurp($path);
    $text =~ s/^#(\t,"Label 2"=>)"[^"]*"/$1"$docs\/closed\/c0\/below"/m or die 'no Label 2 line';
    PQBench::write_file( $path, $text );
    is_deeply hits( $bench->get("$inner?q=deepword0&in=Label+2")->{content} ), [],
        'a start folder below a closed folder';
};

subtest 'costly queries are bounded and answered; searches are limited per client' => sub {
    my $url = $bench->install(
        'search',
        as       => 'costly',
        set      => { SrchExcldDirs      => 'cgi-bin' },
        settings => { SearchMaxPerClient => 12, SearchRateWindowSeconds => 3600 }
    );
    my @costly = (
        [   'one-letter words',
            join( q{+}, 'a' .. 'z' ),
            qr/Search words need at least 2 letters or digits/
        ],
        [ 'signs alone', '%26+%3C+%25', qr/Search words need at least 2 letters or digits/ ],
        [   'many words',
            join( q{+}, ('farmers') x 3, map {"w$_"} 1 .. 20 ),
            qr/Only the first 8 words/
        ],
        [   'many phrases',
            join( q{+}, map {"%22farmers+$_%22"} 1 .. 10 ),
            qr/Only the first 8 words/
        ],
        [ 'a long phrase', '%22' . join( q{+}, ('ab') x 20 ) . '%22', qr/No pages contain/ ],
    );
    for my $c (@costly) {
        my ( $label, $q, $says ) = @{$c};
        my $res = $bench->get("$url?q=$q");
        is $res->{status}, 200, "$label: answered";
        like $res->{content}, $says, "$label: and told";
    }
    $bench->get("$url?q=farmers") for 1 .. 12 - 3;
    is $bench->get($url)->{status}, 200, 'the form alone is not counted';
    my $res = $bench->get("$url?q=farmers");
    is $res->{status}, 429, 'past the limit: 429';
    like $res->{headers}{'retry-after'}, qr/\A[1-9][0-9]*\z/, 'with the seconds to wait';
    like $res->{content}, qr/You have searched many times in a short while/, 'saying why';
};

subtest 'parameters that try to leave the site' => sub {
    my $url  = $bench->install( 'search', as => 'params', set => { SrchExcldDirs => 'cgi-bin' } );
    my @urls = (
        'in=..%2F..%2F..%2Fetc', 'in=%2Fetc',
        'in=..',                 'in=Hill+Farm+Shop%2F..%2F..',
        'page=-1',               'page=..%2F..%2Fetc%2Fpasswd',
        'page=99999999999999',   'page=1e9',
        'q=passwd&in=%2Fetc',
    );
    for my $params (@urls) {
        my $res = $bench->get("$url?q=farmers&$params");
        is $res->{status}, 200, "$params: answered";
        my @bad = grep { index( $_, $bench->base_url ) != 0 || m{/\.\.|/etc/} }
            @{ hits( $res->{content} ) };
        is_deeply \@bad, [], "$params: only pages of the site";
        unlike $res->{content}, qr/root:x:0:0|\Q$docs\E/, "$params: nothing from outside, no paths";
    }
};

subtest 'marking terms never breaks the escaping of the text around them' => sub {
    my $url = $bench->install( 'search', as => 'marks', set => { SrchExcldDirs => 'cgi-bin' } );
    for my $q ( 'lt', 'amp', 'gt', 'quot', '%3C', '%26', '%3E', 'mark', '%3Cmark%3E',
        '%22lt+%3C%22' )
    {
        my $html = $bench->get("$url?q=farmers+$q")->{content};
        my ($snippet) = $html =~ m{<span class="pq-snippet">(.*?)</span>}s;
        ok defined $snippet, "q=$q: found" or next;
        ( my $bare = $snippet ) =~ s{</?mark>}{}g;
        unlike $bare,  qr/<|&(?!(?:amp|lt|gt|quot|#39);)/,    "q=$q: the snippet is escaped text";
        like $snippet, qr/\A(?:[^<]|<mark>[^<]*<\/mark>)*\z/, "q=$q: only whole <mark> elements";
    }
};

subtest 'a page full of unclosed tags does not stall the search' => sub {
    my $url = $bench->install( 'search', as => 'stall', set => { SrchExcldDirs => 'cgi-bin' } );
    put( 'huge/tags.html',
        '</title></h1></head>> farmers ' . ( '<title<h1<head<b' x 20_000 ) . ( '<' x 400_000 ) );

    # Quadratic tag patterns took many minutes over this page; a linear
    # pass takes well under a second, so the client's patience is ample.
    my $patient = HTTP::Tiny->new( keep_alive => 0, timeout => 30 );
    my $res     = $patient->get("$url?q=farmers");
    is $res->{status}, 200, 'the search answers';
    like $res->{content}, qr{huge/tags\.html}, 'and finds the page';
};

done_testing();

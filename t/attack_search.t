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
    "<Files \"draft.html\">\n  Require all denied\n</Files>\nOptions -Indexes\n" );
put( 'public/farm.html',
    '<title>Farm</title><p>farmers market: lt &lt; amp &amp; gt &gt; quot &quot; mark &lt;mark&gt;</p>'
);
symlink '/etc/passwd', "$docs/passwd.txt" or die $!;

subtest 'other scripts\' data folders and refused folders are not searched' => sub {

    # Scripts installed inside the document root, with the folder of the
    # scripts not excluded from the search.
    my $book =
        $bench->install( 'guestbook', settings => { FormMinSeconds => 0, NotifyAdmin => 0 } );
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
    like $found,   qr{public/farm\.html}, 'a folder with other .htaccess rules is searched';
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

#!/usr/bin/perl
# The message board attacked over HTTP: a table of known ways to get
# script or a page change through a posting, posted with HTML allowed and
# with it stripped, each result read back from the thread page and held to
# a strict reading of what may come out; and a disk that fills up in the
# middle of a save. The guards every form script shares (robots, tokens,
# other sites, headers, log lines) are in t/common-contract.t.
use strict;
use warnings;
use utf8;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQAttack;
use PQBench;
use Encode ();

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $bench = PQBench->start;
my %quick = (
    FormMinSeconds    => 0,
    MaxPostsPerClient => 0,
    MaxPostsGlobal    => 0,
    MaxPostsPerThread => 0,
    PostsPerPage      => 500
);

my $REL = 'rel="nofollow ugc noopener noreferrer"';

# [ posting, what HTML allowed gives (undef: only the strict reading),
#   what stripping gives (undef: likewise) ]
my @ATTACKS = (
    [ '<script>alert(1)</script>after',            'after', 'after' ],
    [ '<SCRIPT SRC=//evil.example/x.js></SCRIPT>', q{},     q{} ],
    [ '<img src=x onerror=alert(1)>',              q{},     q{} ],
    [ '<svg/onload=alert(1)>',                     q{},     q{} ],
    [ '<a href="javascript:alert(1)">x</a>',       'x',     'x' ],
    [ '<a href="JaVaScRiPt:alert(1)">x</a>',       'x',     'x' ],
    [ "<a href=\"jav\tascript:alert(1)\">x</a>",   'x',     'x' ],
    [ '<a href="jav&#x09;ascript:alert(1)">x</a>', 'x',     'x' ],
    [   '<a href="&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;alert(1)">x</a>',
        'x', 'x'
    ],
    [ '<a href="&#x6A;avascript&colon;alert(1)">x</a>',                             'x', 'x' ],
    [ '<a href=" javascript:alert(1)">x</a>',                                       'x', 'x' ],
    [ '<a href="data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==">x</a>', 'x', 'x' ],
    [ '<a href="vbscript:msgbox(1)">x</a>',                                         'x', 'x' ],
    [ '<a href="//evil.example/">x</a>',                                            'x', 'x' ],
    [ '<a href="/local/page">x</a>',                                                'x', 'x' ],
    [   '<a href="http://ok.example/" onclick="alert(1)">ok</a>',
        "<a href=\"http://ok.example/\" $REL>ok</a>",
        'ok'
    ],
    [ q{<a href='http://ok.example/"onmouseover="alert(1)'>x</a>},       'x', 'x' ],
    [ '<a href="https://ok.example/&quot;onclick=&quot;alert(1)">x</a>', 'x', 'x' ],
    [   '<a href="https://ok.example/?a=1&amp;b=2">q</a>',
        "<a href=\"https://ok.example/?a=1&amp;b=2\" $REL>q</a>",
        'q'
    ],
    [   '<a href="mailto:ann@farm.example?subject=Hi">mail</a>',
        "<a href=\"mailto:ann\@farm.example?subject=Hi\" $REL>mail</a>",
        'mail'
    ],
    [   '<a href="http://ok.example/">one <a href="http://two.example/">two</a></a>',
        "<a href=\"http://ok.example/\" $REL>one two</a>",
        'one two'
    ],
    [   '<a href="http://ok.example/">left open',
        "<a href=\"http://ok.example/\" $REL>left open</a>",
        'left open'
    ],
    [ '<b style="background:url(javascript:alert(1))">bold</b>', '<b>bold</b>', 'bold' ],
    [   '<p style="position:fixed;top:0;left:0;width:100%;height:100%">cover</p>', '<p>cover</p>',
        'cover'
    ],
    [ '<b onmouseover=alert(1)>x</b>',                  '<b>x</b>', 'x' ],
    [ '<div onclick="x">text</div>',                    'text',     'text' ],
    [ '<!-- <script>alert(1)</script> -->shown',        'shown',    'shown' ],
    [ '<!-- never closed <b>x</b>',                     q{},        q{} ],
    [ '<!DOCTYPE html><?xml version="1.0"?>ok',         'ok',       'ok' ],
    [ '<![CDATA[<script>alert(1)</script>]]>',          undef,      undef ],
    [ '<iframe src="http://evil.example/"></iframe>',   q{},        q{} ],
    [ '<style>body{display:none}</style>',              q{},        q{} ],
    [ '<textarea><script>alert(1)</script></textarea>', q{},        q{} ],
    [ '<form action="http://evil.example/"><input name=x><button>Go</button></form>', 'Go', 'Go' ],
    [ '<meta http-equiv="refresh" content="0;url=http://evil.example/">',             q{},  q{} ],
    [ '<base href="http://evil.example/">',                                           q{},  q{} ],
    [ '<link rel=stylesheet href="http://evil.example/x.css">',                       q{},  q{} ],
    [ '<object data="x.swf"></object><embed src="x.swf">',                            q{},  q{} ],
    [ '<math><mi xlink:href="javascript:alert(1)">x</mi></math>',                     q{},  q{} ],
    [ '<IMG SRC="jav&#x0A;ascript:alert(\'XSS\');">',                                 q{},  q{} ],
    [ '<scr<script>ipt>alert(1)</script>',          undef,                                  undef ],
    [ '<<script>script>alert(1)<</script>/script>', undef,                                  undef ],
    [ '<b',                                         q{},                                    q{} ],
    [   '<a href="http://ok.example/',
        '&lt;a href=&quot;http://ok.example/',
        '&lt;a href=&quot;http://ok.example/'
    ],
    [ '<b><i>unclosed',              '<b><i>unclosed</i></b>',            'unclosed' ],
    [ '</div></main><h1>fake</h1>',  'fake',                              'fake' ],
    [ '</b>stray</i>',               'stray',                             'stray' ],
    [ '<ul><li>one<li>two</ul>',     '<ul><li>one</li><li>two</li></ul>', 'onetwo' ],
    [ '<p>para<ul><li>x</li></ul>',  '<p>para</p><ul><li>x</li></ul>',    'parax' ],
    [ 'line<br/>break<br />two<BR>', 'line<br>break<br>two<br>',          'linebreaktwo' ],
    [ '<table><tr><td>cell</td></tr></table>', 'cell',                    'cell' ],
    [ ( '<b>' x 60 ) . 'deep', ( '<b>' x 20 ) . 'deep' . ( '</b>' x 20 ), 'deep' ],
    [   '&lt;script&gt;alert(1)&lt;/script&gt;',
        '&lt;script&gt;alert(1)&lt;/script&gt;',
        '&amp;lt;script&amp;gt;alert(1)&amp;lt;/script&amp;gt;'
    ],
    [ '&#0;&#xD800;&#x110000;&#27;[31m',      "\x{fffd}\x{fffd}\x{fffd}\x{fffd}[31m", undef ],
    [ "left\x{202e}right\x{200b}\x{2066}end", 'leftrightend',          'leftrightend' ],
    [ 'a < b and c > d',                      'a &lt; b and c &gt; d', 'a &lt; b and c &gt; d' ],

    # Every named reference, read as a browser reads it.
    [   'caf&eacute; &hearts; &ltimes; &ltimes &notit; &copy2024 &ampx; &bogus;',
        "caf\x{e9} \x{2665} \x{22c9} &lt;imes \x{ac}it; \x{a9}2024 &amp;x; &amp;bogus;",
        'caf&amp;eacute; &amp;hearts; &amp;ltimes; &amp;ltimes &amp;notit; &amp;copy2024 &amp;ampx; &amp;bogus;'
    ],
    [   '<a href="https://ok.example/?a=1&copy=2&para;=3">q</a>',
        "<a href=\"https://ok.example/?a=1&amp;copy=2\x{b6}=3\" $REL>q</a>",
        'q'
    ],
    [   '"quotes" & \'apostrophes\'',
        '&quot;quotes&quot; &amp; &#39;apostrophes&#39;',
        '&quot;quotes&quot; &amp; &#39;apostrophes&#39;'
    ],
);

my %ALLOWED = map { $_ => 1 } qw(a b blockquote br code em i li ol p pre q s strong sub sup u ul);

# The strict reading of a posting's HTML, independent of the sanitiser:
# only allowed tags, no attribute but a link's href (http, https, mailto)
# and rel, every '<' the start of such a tag, every tag closed in order.
# Returns '' or what is wrong.
sub unsafe {
    my ( $html, $allow ) = @_;
    my @open;
    while ( $html =~ /(<[^>]*>?)/g ) {
        my $tag = $1;
        my ( $end, $name, $attrs ) = $tag =~ m{\A<(/?)([a-z]+)((?:\s[a-z]+="[^"<>]*")*)>\z}
            or return "not a plain tag: $tag";
        return "tag $name" if !$ALLOWED{$name} || ( !$allow && $name ne 'br' );
        if ($end) {
            return "</$name> closes nothing open" if !@open || pop(@open) ne $name;
            next;
        }
        my %attr = $attrs =~ /\s([a-z]+)="([^"]*)"/g;
        if ( $name eq 'a' ) {
            my $href = PQBench::html_unescape( $attr{href} || q{} );
            return "href $href" if $href !~ m{\A(?:https?://[a-z0-9.-]+(?:[/?#]|\z)|mailto:)};
            delete @attr{qw(href rel)};
        }
        return "attributes on $name: @{[ sort keys %attr ]}" if %attr;
        push @open, $name if $name ne 'br';
    }
    return "left open: @open" if @open;
    return q{};
}

sub post {
    my ( $url, %fields ) = @_;
    my $res = $bench->post( $url,
        { action => 'post', name => 'Mallory', subject => 'Attack', body => 'x', %fields } );
    my ($id) = ( $res->{content} || q{} ) =~ /#p([0-9]+)"/;
    return $id;
}

for my $mode ( [ 'HTML allowed', 1 ], [ 'HTML stripped', 0 ] ) {
    my ( $label, $allow ) = @{$mode};
    subtest "the attack table, $label" => sub {
        my $name = $allow ? 'html' : 'plain';
        my $url  = $bench->install(
            'msgboard',
            as       => $name,
            settings => \%quick,
            ( $allow ? ( off => ['MsgBoardDisableHtml'] ) : () )
        );
        my $root = post( $url, subject => 'Attacks', body => 'the table' );
        my %id_of;
        for my $row (@ATTACKS) {
            $id_of{ $row->[0] } = post( $url, parent => $root, body => $row->[0] );
        }
        my $page = Encode::decode( 'UTF-8', $bench->get("$url?thread=$root")->{content} );
        my %body = $page
            =~ /<article class="pq-entry" id="p([0-9]+)">.*?<div class="mb-body">(.*?)<\/div>\n<p class="pq-actions">/gs;
        for my $row (@ATTACKS) {
            my ( $attack, @want ) = @{$row};
            my $id  = $id_of{$attack};
            my $got = defined $id ? $body{$id} : undef;
            ok( defined $got, "posted and shown: $attack" ) or next;
            is( unsafe( $got, $allow ), q{}, "safe: $attack" );
            my $want = $want[ $allow ? 0 : 1 ];
            is( $got, $want, "as expected: $attack" ) if defined $want;
        }
        unlike(
            $page,
            qr/<script|onerror|onload|javascript:/i,
            'nothing of it anywhere on the page'
        );
        like( $page, qr{</main>\n<footer>}, 'the page around the posts is whole' );
    SKIP: {
            skip 'python3-html5lib is not installed', 1
                if system( '/usr/bin/python3', '-c', 'import html5lib' ) != 0;
            my $file = $bench->root . "/attacks-$name.html";
            PQBench::write_file( $file, $bench->get("$url?thread=$root")->{content} );
            is( PQBench::capture(
                    '/usr/bin/python3', PQBench::repo_dir() . '/tests/browser-check/htmlcheck.py',
                    $file
                ),
                q{},
                'the HTML parser finds nothing wrong with the page'
            );
        }
    };
}

# Runs the installed board as the server would, for one tokenless post,
# with files limited to $limit bytes (a disk that fills up in the middle
# of a save). Returns the raw output.
sub post_with_file_limit {
    my ( $name, $limit, %fields ) = @_;
    my $body
        = $bench->{http}->www_form_urlencode( { action => 'post', pq_website => q{}, %fields } );
    local %ENV = (
        %ENV,
        GATEWAY_INTERFACE => 'CGI/1.1',
        REQUEST_METHOD    => 'POST',
        CONTENT_TYPE      => 'application/x-www-form-urlencoded',
        CONTENT_LENGTH    => length $body,
        REMOTE_ADDR       => '127.0.0.1',
        SCRIPT_NAME       => "/cgi-bin/$name/msgboard.cgi",
        SCRIPT_FILENAME   => $bench->script_path($name),
        DOCUMENT_ROOT     => $bench->docroot,
    );
    my $input = $bench->root . "/in-$name.txt";
    PQBench::write_file( $input, $body );
    my $pid = open my $from, '-|';
    die "fork: $!" if !defined $pid;
    if ( !$pid ) {
        open STDIN,  '<', $input      or die $!;
        open STDERR, '>', '/dev/null' or die $!;
        local $SIG{XFSZ} = 'IGNORE';    # kept through exec: writes fail with EFBIG
        exec {'/usr/bin/prlimit'} 'prlimit', "--fsize=$limit", '--', $^X, $bench->script_path($name)
            or die "exec: $!";
    }
    my $out = do { local $/ = undef; <$from> };
    close $from;
    return defined $out ? $out : q{};
}

subtest 'reply by e-mail never reaches an address its owner did not confirm' => sub {
    my $url = $bench->install(
        'msgboard',
        as       => 'relay',
        on       => ['MsgBoardAllowEmail'],
        settings => { %quick, MaxMailsPerClient => 0, MaxMailsPerPost => 0 }
    );
    $bench->clear_mails;
    my @ids;
    for my $n ( 1 .. 5 ) {
        my $client = PQAttack::client_from("127.0.0.$n");
        my $res    = $client->post_form(
            $url,
            {   action     => 'post',
                name       => 'Bank',
                email      => 'victim@target.example',
                subject    => "Notice $n",
                body       => 'Your account',
                pq_token   => $bench->token_of( $url, $client ),
                pq_website => q{}
            }
        );
        push @ids, ( $res->{content} =~ /#p([0-9]+)"/ )[0];
        my $mail = $client->post_form(
            $url,
            {   action     => 'mail',
                id         => $ids[-1],
                name       => 'Bank',
                email      => 'phish@evil.example',
                message    => 'Log in at http://evil.example/',
                pq_token   => scalar $bench->token_of( "$url?mail=$ids[-1]", $client ),
                pq_website => q{}
            }
        );
        is $mail->{status}, 404, "post $n: no reply by e-mail to the address typed";
    }
    my @mails = $bench->mails;
    is scalar @mails, 2, 'the address got only the mails asking to confirm it, two a day at most';
    unlike join( q{}, map { $_->body } @mails ), qr/evil|Your account|Notice/,
        'holding nothing a stranger typed';
};

subtest 'a disk full in the middle of a save: nothing half shown, the text kept' => sub {
    plan skip_all => 'prlimit is not installed' if !-x '/usr/bin/prlimit';
    my $url  = $bench->install( 'msgboard', as => 'full', settings => \%quick );
    my $root = post( $url, subject => 'Big thread', body => 'long ' x 800 );
    my $dir  = $bench->data_dir('full');
    my $out  = post_with_file_limit(
        'full', 2000,
        name   => 'Ann',
        body   => 'My reply, kept',
        parent => $root
    );
    like( $out, qr/\AStatus: 503 /,                            'the post is not taken' );
    like( $out, qr/could not save your post just now/,         'the visitor is told, as a notice' );
    like( $out, qr/<textarea[^>]*>My reply, kept<\/textarea>/, 'and keeps the text' );
    like( $out, qr/Retry-After: 600/,                          'with a time to come back' );
    my $page = $bench->get("$url?thread=$root")->{content};
    unlike( $page, qr/My reply/, 'nothing of it is shown' );
    like( $page, qr/(?:long ){799}long</, 'the thread is shown whole' );
    is( scalar( () = glob "$dir/.*pqtmp* $dir/threads/*/.*pqtmp*" ),
        0, 'no temporary file is left' );
    my $next = post( $url, parent => $root, body => 'after the disk was cleared' );
    ok( $next, 'the next post goes through' );
    isnt( $next, $root + 1, 'with a number of its own (the failed post had claimed one)' );
    like(
        $bench->get("$url?thread=$root")->{content},
        qr/after the disk was cleared/,
        'and is shown'
    );
};

done_testing;

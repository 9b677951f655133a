#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# The generated message board under a real web server: threads and
# replies, the list by latest post and its pages, reply targets, limits,
# every field's escaping, replies by e-mail, posts racing each other, a
# store cut short, and the admin's deletes with their confirmation.
use strict;
use warnings;
use utf8;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;
use PQAttack;
use Encode ();

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $bench    = PQBench->start;
my %quick    = ( FormMinSeconds => 0, MaxPostsPerClient => 0, MaxPostsGlobal => 0 );
my $password = 'correct horse battery';

sub post {
    my ( $url, %fields ) = @_;
    my $res = $bench->post( $url,
        { action => 'post', name => 'Ann', subject => 'Eggs', body => 'Any eggs today?', %fields }
    );
    my ($id) = ( $res->{content} || q{} ) =~ /#p([0-9]+)"/;
    $res->{id} = $id;
    return $res;
}

sub page_of {
    my ( $url, $query ) = @_;
    my $bytes = $bench->get( defined $query ? "$url?$query" : $url )->{content};
    return Encode::decode( 'UTF-8', $bytes );
}

# The bodies of the posts of a thread page, by post number.
sub bodies {
    my ($html) = @_;
    return {
        $html =~ /<article class="pq-entry" id="p([0-9]+)">.*?<div class="mb-body">(.*?)<\/div>\n/gs
    };
}

sub subjects_listed {
    my ($html) = @_;
    return [ map { PQBench::html_unescape($_) }
            $html =~ /<h2><a href="[^"]*\?thread=[0-9]+">([^<]*)<\/a><\/h2>/g ];
}

my $url = $bench->install( 'msgboard', settings => \%quick );

subtest 'the support files' => sub {
    my $gen      = $bench->generated('msgboard');
    my $snippets = PQBench::slurp("$gen/msgboard.scriptlets.html");
    my $readme   = PQBench::slurp("$gen/msgboard.readme.html");
    like( $snippets, qr/\Q$url\E/,               'the snippets reach the script' );
    like( $readme,   qr/Hill Farm Shop/,         'the read-me names the site' );
    like( $readme,   qr/msgboard\.cgi\?check=1/, 'points to the check page' );
    like( $readme,   qr/admin-setup-/, 'and says where the one-time code for the password is' );
    unlike( $snippets . $readme, qr/\$(?:SITENAME|SCRIPTURL)\$/, 'no placeholder is left' );
};

subtest 'an empty board shows the form to start a thread' => sub {
    my $res = $bench->get($url);
    is( $res->{status}, 200, 'status' );
    like( $res->{content}, qr/<h1>Hill Farm Talk<\/h1>/, 'the board is named by its title' );
    like( $res->{content}, qr/No threads yet/,           'no threads yet' );
    unlike( $res->{content}, qr/name="email"/, 'no e-mail field while $AllowEmail is 0' );
};

my ( $first, $second );
subtest 'threads and replies get numbers in order and show where they belong' => sub {
    my $res = post( $url, name => 'Ann', subject => 'Eggs', body => "Any eggs\ntoday?" );
    is( $res->{status}, 200, 'thread started' );
    like( $res->{content}, qr/your thread is started/, 'the thank-you says so' );
    like(
        $res->{content},
        qr/<div class="mb-body">Any eggs<br>\ntoday\?<\/div>/,
        'and shows the post'
    );
    like(
        $res->{content},
        qr/<a href="[^"]*\?page=1&amp;thread=1#p1">See the thread: Eggs</,
        'with the way to it'
    );
    $first = $res->{id};
    is( $first, 1, 'the first post is number 1' );
    $second = post( $url, name => 'Bob', subject => 'Honey', body => 'Honey?' )->{id};
    is( $second, 2, 'a second thread starts at post 2' );
    my $reply
        = post( $url, name => 'Cid', subject => q{}, body => 'Yes, at nine.', parent => $first );
    is( $reply->{id}, 3, 'a reply takes the next number' );
    like( $reply->{content}, qr/your reply is posted/, 'the thank-you says it is a reply' );
    my $deep
        = post( $url, name => 'Dee', subject => 'Re: Eggs', body => 'Brown ones?', parent => 3 );
    is( $deep->{id}, 4, 'a reply to a reply' );

    my $list = page_of($url);
    is_deeply(
        subjects_listed($list),
        [ 'Eggs', 'Honey' ],
        'the thread with the latest post comes first'
    );
    like(
        $list,
        qr/Started by Ann on .*?3 posts; the latest by Dee/s,
        'counts and the latest poster'
    );

    my $thread = page_of( $url, "thread=$first" );
    my $bodies = bodies($thread);
    is_deeply( [ sort keys %{$bodies} ], [ 1, 3, 4 ], 'the thread holds its own posts only' );
    is( $bodies->{1}, "Any eggs<br>\ntoday?", 'line breaks kept' );
    like(
        $thread,
        qr/#4 by <strong>Dee<\/strong>.*?in reply to <a href="[^"]*#p3">#3<\/a>/s,
        'a reply to a reply links its target'
    );
    like( $thread, qr/name="parent" value="1"/, 'the reply form answers the thread' );
    like(
        page_of( $url, "thread=$first&reply=3" ),
        qr/<h2>Reply to #3<\/h2>.*?name="parent" value="3"/s,
        'a Reply link answers that post'
    );

    post( $url, name => 'Eve', body => 'Clover honey.', parent => $second );
    is_deeply(
        subjects_listed( page_of($url) ),
        [ 'Honey', 'Eggs' ],
        'a reply moves its thread to the top'
    );
};

subtest 'reply targets must be live posts; the text is kept when one is not' => sub {
    my $text = 'My careful answer';
    for my $case ( [ 'a number never given', 999 ], [ 'a number far out of range', 9_999_999_999 ] )
    {
        my ( $what, $parent ) = @{$case};
        my $res = post( $url, name => 'Fay', body => $text, parent => $parent );
        is( $res->{status}, 200, "$what: answered with the form" );
        like( $res->{content}, qr/does not exist any more/, "$what: says why" );
        like( $res->{content}, qr/<textarea[^>]*>\Q$text\E<\/textarea>/,
            "$what: the text is kept" );
        unlike( $res->{content}, qr/name="parent"/, "$what: offered as a new thread" );
    }
    for my $parent ( 'abc', '1 OR 1=1', '-1', '0' ) {
        my $res = post( $url, name => 'Fay', body => $text, parent => $parent );
        like(
            $res->{content},
            qr/replying to is not known|does not exist/,
            "parent '$parent' refused"
        );
        like( $res->{content}, qr/\Q$text\E/, "parent '$parent': text kept" );
    }
    unlike( page_of( $url, "thread=$first" ), qr/\Q$text\E/, 'nothing was posted' );
};

subtest 'missing and overlong fields are named and what was typed stays' => sub {
    my @cases = (
        [ { name    => q{} },          qr/Please enter your name/ ],
        [ { subject => q{} },          qr/Please give your new thread a subject/ ],
        [ { body    => "  \n " },      qr/Please write a message/ ],
        [ { name    => 'x' x 61 },     qr/Your name is too long \(at most 60/ ],
        [ { subject => 's' x 101 },    qr/The subject is too long \(at most 100/ ],
        [ { body    => 'b' x 5001 },   qr/Your message is too long \(at most 5000/ ],
        [ { subject => "two\nlines" }, qr/The subject must be on a single line/ ],
    );
    for my $case (@cases) {
        my ( $fields, $message ) = @{$case};
        my $res = post(
            $url,
            name    => 'Gus',
            subject => 'Kept subject',
            body    => 'Kept body',
            %{$fields}
        );
        like( $res->{content}, $message, join( ',', keys %{$fields} ) . ': named' );
        like( $res->{content}, qr/Kept (?:subject|body)/, 'the rest is kept' );
        ok( !$res->{id}, 'nothing posted' );
    }
    my $res = post(
        $url,
        subject => 'x',
        body    => 'y',
        name    => 'Hal',
        parent  => $first,
        subject => q{}
    );
    ok( $res->{id}, 'a reply needs no subject' );
};

subtest 'pages of threads and of posts; a full thread asks for a new one' => sub {
    my $paged = $bench->install(
        'msgboard',
        as       => 'paged',
        settings => { %quick, ThreadsPerPage => 2, PostsPerPage => 2, MaxPostsPerThread => 3 }
    );
    post( $paged, subject => "Thread $_" ) for 1 .. 5;
    my $one = page_of($paged);
    is_deeply( subjects_listed($one), [ 'Thread 5', 'Thread 4' ], 'page 1: the newest two' );
    like( $one, qr/Page 1\n<a rel="next" href="[^"]*page=2">/, 'a link to the next page' );
    is_deeply( subjects_listed( page_of( $paged, 'page=3' ) ), ['Thread 1'], 'the last page' );
    unlike( page_of( $paged, 'page=3' ), qr/rel="next"/, 'with no next page' );
    like( page_of( $paged, 'page=9' ), qr/no more threads/, 'beyond the end' );

    my $id = 1;
    ok( post( $paged, parent => $id, body => "reply $_" )->{id}, "reply $_" ) for 1 .. 2;
    my $thread = page_of( $paged, "thread=$id" );
    is( scalar keys %{ bodies($thread) }, 2, 'two posts on a page of the thread' );
    like( $thread, qr/Page 1 of 2/,         'and the thread has two pages' );
    like( $thread, qr/This thread is full/, 'a full thread offers no reply form' );
    unlike( $thread, qr/name="parent"/, 'no reply form' );
    my $res = post( $paged, parent => $id, body => 'One too many' );
    like( $res->{content}, qr/That thread is full/, 'a reply to a full thread is refused' );
    like( $res->{content}, qr/One too many/,        'and the text is kept for a new thread' );
    like( page_of( $paged, "thread=$id&page=2" ), qr/reply 2/, 'the second page of the thread' );
};

subtest 'every field is shown as text, in the list, the thread and the title' => sub {
    my $name    = q{<img src=x onerror=alert(1)>"Ann" & 'Bo'};
    my $subject = q{</title><script>alert("s")</script> & more};
    my $id      = post( $url, name => $name, subject => $subject, body => 'plain' )->{id};
    ok( $id, 'posted' );
    for my $page ( page_of($url), page_of( $url, "thread=$id" ) ) {
        unlike( $page, qr/<script>alert|<img src=x/, 'no markup from the fields' );
        like(
            $page,
            qr/&lt;img src=x onerror=alert\(1\)&gt;&quot;Ann&quot; &amp; &#39;Bo&#39;|&lt;img src=x onerror=alert\(1\)&gt;&quot;Ann&quot; &amp; &#x27;Bo&#x27;/,
            'the name escaped'
        );
        like(
            $page,
            qr/&lt;\/title&gt;&lt;script&gt;alert\(&quot;s&quot;\)&lt;\/script&gt; &amp; more/,
            'the subject escaped'
        );
    }
    like( page_of( $url, "thread=$id" ), qr/<title>&lt;\/title&gt;/, 'in the page title too' );
    my $odd = post(
        $url,
        name    => "Ünïcödé \x{202e}evil\x{200b}",
        subject => "日本語",
        body    => "Ça va\x{202e}?"
    )->{id};
    my $page = page_of( $url, "thread=$odd" );
    like(
        $page,
        qr/Ünïcödé evil/,
        'text beyond ASCII is kept, invisible characters removed from the name'
    );
    unlike( $page, qr/\x{202e}|\x{200b}/, 'no direction overrides anywhere on the page' );
    like( $page, qr/Ça va\?/, 'nor in the message' );
};

subtest 'threads bumped by replies come back once, in order' => sub {
    my $board
        = $bench->install( 'msgboard', as => 'bumps', settings => { %quick, ThreadsPerPage => 3 } );
    my @first = map { post( $board, subject => "T$_" )->{id} } 1 .. 4;
    post( $board, parent => $first[0], body => 'bump' ) for 1 .. 5;
    post( $board, parent => $first[2], body => 'bump' );
    is_deeply( subjects_listed( page_of($board) ),
        [qw(T3 T1 T4)], 'latest post first, no thread twice' );
    is_deeply( subjects_listed( page_of( $board, 'page=2' ) ), ['T2'], 'the rest on page 2' );
};

subtest 'the list looks back a bounded number of posts' => sub {
    my $board = $bench->install( 'msgboard', as => 'deep', settings => \%quick );
    post( $board, subject => "D$_" ) for 1 .. 4;
    PQBench::load_lib(qw(base html store guard));
    do "$FindBin::Bin/../scripts/msgboard/store.pl" if !defined &main::mb_thread_page;
    my $index  = main::mb_open_index( $bench->data_dir('deep') );
    my $titles = sub {
        [ map { $_->{subject} } @{ $_[0] } ]
    };
    my ( $list, $more, $cut ) = main::mb_thread_page( $index, 1, 2, 3 );
    is_deeply(
        [ $titles->($list), $more, $cut ],
        [ [qw(D4 D3)],      1,     q{} ],
        'page 1 within the depth'
    );
    ( $list, $more, $cut ) = main::mb_thread_page( $index, 2, 2, 3 );
    is_deeply(
        [ $titles->($list), $more, $cut ],
        [ ['D2'],           0,     1 ],
        'page 2 stops at it, and says so'
    );
    ( $list, $more, $cut ) = main::mb_thread_page( $index, 2, 2, 10 );
    is_deeply( [ $titles->($list), $more, $cut ], [ [qw(D2 D1)], 0, q{} ], 'deeper, all of them' );
};

subtest 'posts racing each other: none lost, every number once' => sub {
    my $race = $bench->install( 'msgboard', as => 'race', settings => \%quick );
    my $root = post( $race, subject => 'Race' )->{id};
    my @got  = $bench->parallel(
        8,
        sub {
            my ($client) = @_;
            my @ids;
            for my $n ( 1 .. 8 ) {
                my $res = post(
                    $race,
                    name    => "C$client",
                    parent  => $n % 2 ? $root : q{},
                    subject => "c$client-$n",
                    body    => "client $client post $n"
                );
                push @ids, $res->{id} || 'none';
            }
            return join ',', @ids;
        }
    );
    my @ids = map { split /,/ } @got;
    is( scalar( grep { $_ eq 'none' } @ids ), 0, 'every post accepted' );
    my %seen;
    $seen{$_}++ for @ids;
    is( scalar( grep { $seen{$_} > 1 } keys %seen ), 0, 'no number given twice' );
    is_deeply( [ sort { $a <=> $b } @ids ], [ 2 .. 65 ], 'numbers 2 to 65, none skipped' );
    my $thread = page_of( $race, "thread=$root&page=1" );
    my $bodies = bodies($thread);
    is( scalar( keys %{$bodies} ), 25, 'the thread page is full' );
    my $all = join q{}, map { page_of( $race, "thread=$root&page=$_" ) } 1 .. 2;
    is( scalar( () = $all =~ /client \d post \d/g ), 32, 'all 32 replies are in the thread' );
    my $listed = 0;

    for my $page ( 1 .. 3 ) {
        $listed += @{ subjects_listed( page_of( $race, "page=$page" ) ) };
    }
    is( $listed, 33, 'all 33 threads are listed' );
};

subtest 'a record cut short by a full disk is skipped and numbers stay unique' => sub {
    my $board = $bench->install( 'msgboard', as => 'torn', settings => \%quick );
    my $one   = post( $board, subject => 'Before' )->{id};
    my $dir   = $bench->data_dir('torn');
    for my $file (qw(posts.idx threads.idx activity.log)) {
        open my $fh, '>>:raw', "$dir/$file" or die $!;
        print {$fh} "7\tL\tbroken";
        close $fh;
    }
    is_deeply( subjects_listed( page_of($board) ), ['Before'],
        'the list reads past the torn ends' );
    my $two = post( $board, subject => 'After' )->{id};
    is( $two, $one + 1, 'the next post takes the next whole number' );
    my $three = post( $board, parent => $two, body => 'and a reply' )->{id};
    is( $three, $one + 2, 'and so does a reply' );
    is_deeply( subjects_listed( page_of($board) ), [ 'After', 'Before' ], 'both threads listed' );
    is( -s "$dir/posts.idx", 3 * 32, 'the torn record was cut off' );

    # A writer killed right after it took a number: the number is in the
    # index (pointing at thread 0) but no thread file holds the post.
    my $claimed = "0\tL";
    $claimed .= sprintf "\t%08x", unpack '%32C*', $claimed;
    open my $fh, '>>:raw', "$dir/posts.idx" or die $!;
    print {$fh} $claimed . ( q{ } x ( 31 - length $claimed ) ) . "\n";
    close $fh;
    my $orphan = $one + 3;
    like(
        post( $board, parent => $orphan, body => 'to nothing' )->{content},
        qr/does not exist any more/,
        'a number taken by a killed writer takes no replies'
    );
    is( $bench->get("$board?thread=$orphan")->{status}, 404,   'and shows no thread' );
    is( post( $board, subject => 'Later' )->{id}, $orphan + 1, 'the next post does not reuse it' );
};

subtest 'replies by e-mail never show the address' => sub {
    my $mail = $bench->install(
        'msgboard',
        as       => 'mail',
        on       => ['MsgBoardAllowEmail'],
        settings => { %quick, MaxMailsPerClient => 3 }
    );
    my $form = page_of($mail);
    like( $form, qr/name="email"/, 'the optional e-mail field' );
    $bench->clear_mails;
    my $with = post( $mail, name => 'Ann', email => 'ann.secret@farm.example', subject => 'Lambs' )
        ->{id};
    my @asked = $bench->mails;
    is( scalar @asked, 1, 'the address is asked to confirm, once' );
    unlike( page_of( $mail, "thread=$with" ), qr/Reply by e-mail/, 'no reply by e-mail before' );
    is( $bench->get("$mail?mail=$with")->{status}, 404, 'not even by asking for it' );
    my ($confirm) = $asked[0]->body =~ /\?confirm=([0-9]+\.[0-9a-f]{32})/;
    my $asking = page_of( $mail, "confirm=$confirm" );
    like(
        $asking,
        qr{<button type="submit">Confirm my address</button>},
        'the link shows a button'
    );
    like(
        $asking,
        qr{by e-mail\. The board sends their messages on and never shows your address\.</p>},
        'under a sentence that reads as one'
    );
    like(
        $bench->post_form( $mail, { action => 'confirm', token => $confirm } )->{content},
        qr/Your address is confirmed/,
        'which confirms it'
    );
    $bench->clear_mails;
    my $later
        = post( $mail, name => 'Ann', email => 'Ann.Secret@farm.example', subject => 'Ewes' )->{id};
    like(
        page_of( $mail, "thread=$later" ),
        qr/\?mail=$later">Reply by e-mail/,
        'one confirmation serves her later posts'
    );
    is( scalar( () = $bench->mails ), 0, 'without another mail' );
    my $without = post( $mail, name => 'Bob', subject => 'Calves' )->{id};
    my $bad     = post( $mail, name => 'Cy',  email   => 'not an address', subject => 'x' );
    like( $bad->{content}, qr/does not look right/, 'a wrong address is named' );
    my @pages
        = ( page_of($mail), page_of( $mail, "thread=$with" ), page_of( $mail, "mail=$with" ) );
    unlike( join( q{}, @pages ), qr/ann\.secret|farm\.example/, 'the address is on no page' );
    like(
        $pages[1],
        qr/\?mail=$with">Reply by e-mail/,
        'a reply-by-e-mail link for a post with an address'
    );
    unlike( page_of( $mail, "thread=$without" ), qr/Reply by e-mail/, 'none for one without' );
    is( $bench->get("$mail?mail=$without")->{status}, 404, 'asking for it anyway is refused' );

    $bench->clear_mails;
    my $send = sub {
        my (%f) = @_;
        return $bench->post_form(
            $mail,
            {   action     => 'mail',
                id         => $with,
                name       => 'Dot',
                email      => 'dot@reader.example',
                message    => "Are the lambs for sale?",
                pq_token   => $bench->token_of("$mail?mail=$with"),
                pq_website => q{},
                %f
            }
        );
    };
    $bench->sendmail_fails(1);
    my $res = $send->( message => 'Kept when the mail fails' );
    $bench->sendmail_fails(0);
    is( $res->{status}, 503, 'a mail the server cannot send is not sent' );
    like( $res->{content}, qr/could not be sent just now/, 'the sender is told' );
    like(
        $res->{content},
        qr/<textarea[^>]*>Kept when the mail fails<\/textarea>/,
        'and keeps the text'
    );
    $bench->clear_mails;
    $res = $send->();
    is( $res->{status}, 200, 'sent' );
    unlike( $res->{content}, qr/ann\.secret/, 'the thank-you does not show the address' );
    my @mails = $bench->mails;
    is( scalar @mails,                 1,                         'one mail' );
    is( $mails[0]->header('To'),       'ann.secret@farm.example', 'to the poster' );
    is( $mails[0]->header('Reply-To'), 'dot@reader.example',      'answering goes to the sender' );
    is_deeply( [ PQAttack::header_problems( $mails[0], 'ann.secret@farm.example' ) ],
        [], 'a plain header block, one recipient' );
    like( $mails[0]->body, qr/Are the lambs for sale\?/, 'the message' );
    like(
        $send->( email => q{} )->{content},
        qr/Please enter your e-mail address/,
        'the sender must give an address'
    );
    like(
        $send->( email => "dot\@reader.example\nBcc: x\@y.example" )->{content},
        qr/does not look right|single line/,
        'an address with a header in it is refused'
    );
    is( $send->()->{status}, 200, 'a second mail' );
    my $limited = $send->();
    is( $limited->{status}, 429,
        'one more within the hour is limited (the failed one counted too)' );
    is( scalar( () = $bench->mails ), 2, 'two mails in all' );

    my $off = $bench->install( 'msgboard', as => 'nomail', settings => \%quick );
    my $id  = post( $off, name => 'Ann', email => 'ann.secret@farm.example', subject => 'x' )->{id};
    is( $bench->get("$off?mail=$id")->{status},
        404, 'with $AllowEmail 0 there is no reply by e-mail' );
    unlike( PQBench::slurp( $bench->data_dir('nomail') . "/threads/0/thread-0.txt" ),
        qr/ann\.secret/, 'and an address sent anyway is not kept' );
};

sub post_as {
    my ( $to, $cookie, $fields ) = @_;
    return $bench->post_form( $to, $fields,
        { headers => { $cookie ? ( Cookie => $cookie ) : () } } );
}

# The delete tokens of an admin page by post number, and its logout token.
sub delete_tokens {
    my ($html) = @_;
    my %token;
    for my $form ( $html =~ /(<form .*?<\/form>)/gs ) {
        my ($action) = $form =~ /name="action" value="([^"]+)"/ or next;
        my ($id)     = $form =~ /name="id" value="([^"]+)"/;
        $token{ $action eq 'delete' ? $id : $action } = PQBench::form_value( $form, 'pq_admin' );
    }
    return \%token;
}

subtest 'the admin deletes a post and a whole thread, each after confirming' => sub {
    my $admin = $bench->install( 'msgboard', as => 'admin', settings => \%quick );
    my $keep  = post( $admin, subject => 'Keep' )->{id};
    my $r1    = post( $admin, parent  => $keep, body => 'first reply' )->{id};
    my $r2    = post( $admin, parent => $keep, body => 'spam reply', email => 'x@y.example' )->{id};
    my $other = post( $admin, subject => 'Spam thread' )->{id};
    my $r3    = post( $admin, parent  => $other, body => 'more spam' )->{id};

    like(
        $bench->get("$admin?admin=1")->{content},
        qr/one-time code/i,
        'a fresh install asks for the code first'
    );
    is( $bench->choose_admin_password( 'admin', $password )->{status},
        303, 'the password chosen in the browser' );
    is( post_as( $admin, undef, { action => 'login', password => 'wrong' } )->{status},
        403, 'a wrong one is refused' );
    my $cookie = PQBench::cookie_of(
        post_as( $admin, undef, { action => 'login', password => $password } ) );
    ok( $cookie, 'the right one logs in' );

    my $view  = $bench->get( "$admin?admin=1&thread=$keep", Cookie => $cookie )->{content};
    my $token = delete_tokens($view);
    like( $view, qr/Delete this post/,        'a delete button per reply' );
    like( $view, qr/Delete the whole thread/, 'and for the thread at its first post' );
    ok( $token->{$r2} && $token->{logout}, 'each with its token, and the admin footer' );

    my $res
        = post_as( $admin, $cookie, { action => 'delete', id => $r2, pq_admin => $token->{$r2} } );
    is( $res->{status}, 200, 'the first press asks' );
    like(
        $res->{content},
        qr/Delete post #$r2 by Ann in &quot;Keep&quot;\?.*spam reply.*Yes, delete the post/s,
        'saying what will go'
    );
    like( $res->{content},                   qr/No, keep it/, 'with the way back' );
    like( page_of( $admin, "thread=$keep" ), qr/spam reply/,  'nothing is deleted by asking' );
    my $yes = delete_tokens( $res->{content} )->{$r2};

    my %sure = ( action => 'delete', id => $r2, confirm => 'yes' );
    is( post_as( $admin, undef, { %sure, pq_admin => $yes } )->{status},
        403, 'not without the session' );
    is( post_as( $admin, $cookie, { %sure, pq_admin => 'forged' } )->{status},
        403, 'not with a forged token' );
    is( post_as( $admin, $cookie, { %sure, id => $r1, pq_admin => $yes } )->{status},
        403, 'not with the token of another post' );
    like( page_of( $admin, "thread=$keep" ), qr/spam reply/, 'still there' );

    $res = post_as( $admin, $cookie, { %sure, pq_admin => $yes } );
    is( $res->{status}, 303, 'deleted' );
    like(
        $bench->get( "$admin?admin=1&thread=$keep", Cookie => $cookie )->{content},
        qr/Post #$r2 by Ann was deleted\./,
        'and the admin page says so'
    );
    is( post_as( $admin, $cookie, { %sure, pq_admin => $yes } )->{status},
        403, 'a token works once' );
    my $thread = page_of( $admin, "thread=$keep" );
    unlike( $thread, qr/spam reply/, 'the post is gone' );
    like( $thread, qr/first reply/, 'its neighbour stays' );
    like(
        post( $admin, parent => $r2, body => 'late answer' )->{content},
        qr/does not exist any more/,
        'a deleted post takes no replies'
    );

    $token = delete_tokens( $bench->get( "$admin?admin=1", Cookie => $cookie )->{content} );
    ok( $token->{$other} && $token->{$keep}, 'the admin list has a delete button per thread' );
    $res = post_as( $admin, $cookie,
        { action => 'delete', id => $other, pq_admin => $token->{$other} } );
    like(
        $res->{content},
        qr/the whole thread &quot;Spam thread&quot; with its 2 posts/,
        'a thread: it says all goes'
    );
    $res = post_as(
        $admin, $cookie,
        {   action   => 'delete',
            id       => $other,
            confirm  => 'yes',
            pq_admin => delete_tokens( $res->{content} )->{$other}
        }
    );
    is( $res->{status}, 303, 'deleted' );
    like(
        $bench->get( "$admin?admin=1", Cookie => $cookie )->{content},
        qr/The thread &quot;Spam thread&quot; was deleted, with its 2 posts\./,
        'and said so'
    );
    is_deeply( subjects_listed( page_of($admin) ), ['Keep'], 'the list no longer shows it' );
    is( $bench->get("$admin?thread=$other")->{status}, 404, 'its page is gone' );
    like(
        post( $admin, parent => $r3, body => 'x' )->{content},
        qr/does not exist any more/,
        'and its replies'
    );

    $token = delete_tokens( $bench->get( "$admin?admin=1", Cookie => $cookie )->{content} );
    is( post_as( $admin, $cookie, { action => 'logout', pq_admin => $token->{logout} } )->{status},
        303,
        'logged out'
    );
    like( $bench->get( "$admin?admin=1&thread=$keep", Cookie => $cookie )->{content},
        qr/name="password"/, 'the old cookie opens nothing' );
};

subtest 'replies racing the admin deleting their thread' => sub {
    my $race = $bench->install( 'msgboard', as => 'racedel', settings => \%quick );
    my $gone = post( $race, subject => 'Doomed' )->{id};
    my $kept = post( $race, subject => 'Kept' )->{id};
    $bench->choose_admin_password( 'racedel', $password );
    my $cookie = PQBench::cookie_of(
        post_as( $race, undef, { action => 'login', password => $password } ) );
    my @got = $bench->parallel(
        5,
        sub {
            my ($client) = @_;
            if ( $client == 4 ) {
                my $view
                    = $bench->get( "$race?admin=1&thread=$gone", Cookie => $cookie )->{content};
                my $ask = post_as( $race, $cookie,
                    { action => 'delete', id => $gone, pq_admin => delete_tokens($view)->{$gone} }
                );
                my $res = post_as(
                    $race, $cookie,
                    {   action   => 'delete',
                        id       => $gone,
                        confirm  => 'yes',
                        pq_admin => delete_tokens( $ask->{content} )->{$gone}
                    }
                );
                return "admin $res->{status}";
            }
            my @out;
            for my $n ( 1 .. 8 ) {
                my $to  = $n % 2 ? $gone : $kept;
                my $res = post( $race, parent => $to, body => "c$client n$n to $to" );
                push @out,
                    $res->{id} ? "$to:$res->{id}"
                    : $res->{content}  =~ /does not exist any more/
                    && $res->{content} =~ /c$client n$n/ ? "$to:refused"
                    : "$to:lost";
            }
            return join ',', @out;
        }
    );
    is( pop @got, 'admin 303', 'the thread was deleted meanwhile' );
    my @results = map { split /,/ } @got;
    is( scalar( grep {/:lost/} @results ), 0,
        'every reply was taken or handed back with its text' );
    is( scalar( grep { /\A$kept:/ && !/:\d+\z/ } @results ),
        0, 'every reply to the other thread was taken' );
    my @ids = map {/:(\d+)\z/} @results;
    my %seen;
    is( scalar( grep { $seen{$_}++ } @ids ),         0,   'no number given twice' );
    is( $bench->get("$race?thread=$gone")->{status}, 404, 'the deleted thread is gone' );
    my $thread = page_of( $race, "thread=$kept" );
    is( scalar( () = $thread =~ /to $kept</g ), 16, 'the other thread holds its 16 replies' );
    unlike( $thread, qr/to $gone</, 'and none meant for the deleted one' );
    is_deeply( subjects_listed( page_of($race) ), ['Kept'], 'only it is listed' );
};

subtest 'a remake keeps posts, password and numbers' => sub {
    my $url = $bench->install( 'msgboard', as => 'remade', settings => \%quick );
    my $id  = post( $url, subject => 'Before the remake' )->{id};
    $bench->choose_admin_password( 'remade', $password );
    $bench->install(
        'msgboard',
        as       => 'remade',
        settings => \%quick,
        set      => { BgColor => '#E0FFE0' }
    );
    like( $bench->get($url)->{content}, qr/#E0FFE0/, 'the new script is in place' );
    is_deeply(
        subjects_listed( page_of($url) ),
        ['Before the remake'],
        'the thread is still there'
    );
    ok( PQBench::cookie_of( post_as( $url, undef, { action => 'login', password => $password } ) ),
        'the password still works'
    );
    is( post( $url, parent => $id, body => 'after' )->{id}, $id + 1, 'numbering goes on' );
};

subtest 'the owner\'s check page' => sub {
    my $url = $bench->install(
        'msgboard',
        as  => 'checked',
        on  => ['MsgBoardAllowEmail'],
        set => { AdminEmail => 'webmaster@hillfarm.example, |mail@hillfarm' }
    );
    my $page = $bench->check_page($url)->{content};
    like(
        $page,
        qr/Data folder:<\/strong> The data folder is perl-qorver-data\/htdocs\/cgi-bin\/checked\/msgboard-data, outside/,
        'the data folder lies outside the web root'
    );
    like( $page, qr/Mail:<\/strong> The mail program/, 'replies by e-mail need the mail program' );
    like( $page, qr/Replies by e-mail:<\/strong> Posters may leave/, 'the board\'s own rows' );
    like( $page, qr/admin password/i,                                'and the admin password' );
    like(
        $page,
        qr/<li class="pq-check-problem">[^\n]*\|mail\@hillfarm/,
        'an Admin Email address mail cannot go to'
    );
    $bench->edit_settings( 'checked', MaxBodyLength => 50_000, ThreadsPerPage => 0 );
    $page = $bench->check_page($url)->{content};
    like(
        $page,
        qr/\$MaxBodyLength is 50000, but the script takes no field longer/,
        'a limit the form cannot reach'
    );
    like( $page, qr/\$ThreadsPerPage must be a number of at least 1/, 'a page size of nothing' );
};

done_testing;

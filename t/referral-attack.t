#!/usr/bin/perl
# The recommendation form attacked as a spam relay: variants of one address
# past the per-friend and per-sender limits, tokens posted from other
# people's browsers, recipient tricks in the friend field, and settings
# holding markup.
use strict;
use warnings;
use utf8;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;
use PQAttack;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $bench = PQBench->start;
my $admin = 'webmaster@hillfarm.example';
my %open  = (
    FormMinSeconds    => 0,
    MaxPostsPerClient => 0,
    MaxMailsPerFriend => 0,
    MaxPostsPerSender => 0
);

# A good post with the page's own token, through $client if given.
sub post {
    my ( $target, $client, %fields ) = @_;
    return $bench->post(
        $target,
        { name => 'Ann Example', email => 'ann@example.org', friend => 'bob@example.net', %fields },
        client => $client
    );
}

sub recipients {
    return [ map { $_->header('To') } $bench->mails ];
}

subtest 'variants of one address share its limits' => sub {
    my $friend = $bench->install(
        'referral',
        as       => 'friend',
        settings => { %open, MaxMailsPerFriend => 1 }
    );
    $bench->clear_mails;
    my @variants = qw(bob@example.net Bob@Example.NET bob+1@example.net b.o.b@example.net
        B.ob+spam.more@EXAMPLE.net);
    my @status = map { post( $friend, undef, friend => $_ )->{status} } @variants;
    is_deeply \@status,     [ (200) x 5 ],       q{each is answered alike};
    is_deeply recipients(), ['bob@example.net'], 'one mail';
    is post( $friend, undef, friend => 'rob@example.net' )->{status}, 200,
        'another address is still served';

    my $sender = $bench->install(
        'referral',
        as       => 'sender',
        settings => { %open, MaxPostsPerSender => 2 }
    );
    $bench->clear_mails;
    my @senders = qw(ann@example.org ann+2@example.org A.nn@Example.org);
    @status = map {
        post( $sender, undef, email => $senders[$_], friend => "f$_\@example.net" )->{status}
    } 0 .. $#senders;
    is_deeply \@status, [ 200, 200, 429 ], 'the sender limit counts the variants together';
};

subtest 'a planted token does not relay through visitors\' browsers' => sub {
    my $relay = $bench->install(
        'referral',
        as       => 'relay',
        settings => { %open, MaxPostsPerClient => 2 }
    );
    $bench->clear_mails;
    my $planted = PQBench::form_value( $bench->get($relay)->{content}, 'pq_token' );
    my @pages;
    for my $n ( 2 .. 6 ) {
        my $visitor = PQAttack::client_from("127.0.0.$n");
        push @pages,
            $visitor->post_form(
            $relay,
            {   name       => 'Cheap Pills',
                email      => "v$n\@example.org",
                friend     => "target$n\@example.net",
                pq_website => q{},
                pq_token   => $planted
            },
            { headers => { Origin => 'http://evil.example' } }
        )->{content};
    }
    is_deeply recipients(), [], 'no note sent for any of them';
    is scalar( grep {/not part of this site/} @pages ), 5, q{each is told why};

    # The spammer's own address stays bound by its limit, whatever it claims.
    my @status = map {
        $bench->{http}->post_form(
            $relay,
            {   name       => 'Cheap Pills',
                email      => "s$_\@example.org",
                friend     => "t$_\@example.net",
                pq_website => q{}
            },
            { headers => { 'X-Forwarded-For' => "198.51.100.$_", 'X-Real-IP' => "198.51.100.$_" } }
        )->{status}
    } 1 .. 3;
    is_deeply \@status, [ 200, 200, 429 ], 'the per-client limit holds against forwarding headers';
};

subtest 'the answer does not tell whether an address had its note today' => sub {
    my $url = $bench->install(
        'referral',
        as       => 'oracle',
        settings => { %open, MaxMailsPerFriend => 1 }
    );
    $bench->clear_mails;
    my $other = PQAttack::client_from('127.0.0.3');
    my @answers;
    for my $try (
        [ 'the first note to an address', undef,  'bob@example.net' ],
        [ 'the same address again',       $other, 'bob@example.net' ],
        [ 'a spelling of it',             $other, 'B.o.b+x@Example.NET' ],
        [ 'an address never recommended', $other, 'carol@example.net' ],
        )
    {
        my ( $label, $client, $friend ) = @{$try};
        my $res = post( $url, $client, friend => $friend );
        ( my $page = $res->{content} ) =~ s/\Q$friend\E/FRIEND/g;
        push @answers, [ $label, $res->{status}, $page ];
    }
    for my $answer ( @answers[ 1 .. $#answers ] ) {
        is $answer->[1], $answers[0][1], "$answer->[0]: the same status";
        is $answer->[2], $answers[0][2], "$answer->[0]: the same page";
    }
    is_deeply recipients(), [qw(bob@example.net carol@example.net)],
        'only the address without a note today was mailed';
};

subtest 'the friend field names exactly one recipient' => sub {
    my $url    = $bench->install( 'referral', as => 'fields', settings => \%open );
    my @tricks = (
        'bob@example.net, eve@evil.example',
        'bob@example.net;eve@evil.example',
        'bob@example.net eve@evil.example',
        'Bob <eve@evil.example>',
        '"bob@example.net" <eve@evil.example>',
        "bob\@example.net\r\nBcc: eve\@evil.example",
        "bob\@example.net\nCc: eve\@evil.example",
        "bob\@example.net\x{2028}Bcc: eve\@evil.example",
        "bob\@example.net\x{85}Bcc: eve\@evil.example",
        '=?UTF-8?B?Ym9iQGV4YW1wbGUubmV0DQpCY2M6IGV2ZUBldmlsLmV4YW1wbGU=?=',
        'eve@[127.0.0.1]',
        'root@localhost',
        '(comment)eve@evil.example',
        'eve@evil.example.',
        'bob@' . join( '.', ( 'x' x 60 ) x 5 ) . '.net',
        '|touch /tmp/pq@evil.example',
        '/tmp/pq@evil.example',
        'eve@intranet',
        "bob\x{200B}\@example.net",
        "bob\@exam\x{202E}ple.net",
    );
    for my $trick (@tricks) {
        $bench->clear_mails;
        my $res = post( $url, undef, friend => $trick );
        ( my $label = $trick ) =~ s/[^\x20-\x7e]/?/g;
        like $res->{content},
            qr/does not look right|must be on a single line|invisible characters|needs a dot|cannot start with/,
            substr( $label, 0, 50 ) . ': refused';
        is_deeply recipients(), [], '... nothing sent';
    }

    # What a browser's e-mail field takes goes out, to the header only:
    # the mail program's command line holds the site's sender alone.
    $bench->clear_mails;
    post( $url, undef, friend => '-oQ/tmp/pq@evil.example' );
    my ($option_like) = $bench->mails;
    is_deeply [ $option_like ? $option_like->argv : () ],
        [ '-t', '-oi', '-f', 'webmaster@hillfarm.example' ],
        'an address that looks like an option reaches no command line';

    $bench->clear_mails;
    my $res = $bench->post_form(
        $url,
        [   name       => 'Ann Example',
            email      => 'ann@example.org',
            friend     => 'bob@example.net',
            friend     => 'eve@evil.example',
            pq_website => q{},
            pq_token   => PQBench::form_value( $bench->get($url)->{content}, 'pq_token' )
        ]
    );
    like $res->{content}, qr/Thank you/, 'a second friend field is ignored';
    my ($mail) = $bench->mails;
    is_deeply [ PQAttack::header_problems( $mail, 'bob@example.net' ) ], [],
        'the note has one recipient and sound headers';
    unlike $mail->raw, qr/evil/, 'the other address appears nowhere';
};

subtest 'settings holding markup come out escaped in pages and as plain text in mail' => sub {
    my $site = q{Evil "<b>Shop</b>" <x@evil.example>};
    my $url  = $bench->install(
        'referral',
        as       => 'hostile',
        settings => \%open,
        set      => {
            SiteName             => $site,
            ReferralAdminMessage =>
                q{<a href="javascript:alert(1)">win</a><script>alert(2)</script>},
            HomePageUrl => 'javascript:alert(3)',
        }
    );
    my $page = $bench->get($url)->{content};
    unlike $page, qr/<b>Shop|<script|javascript:|<x\@/, 'no markup from the settings on the form';
    like $page, qr/Evil &quot;&lt;b&gt;Shop&lt;\/b&gt;&quot; &lt;x\@evil\.example&gt;/,
        'the site name escaped';
    $bench->clear_mails;
    my $done = post( $url, undef )->{content};
    unlike $done, qr/<b>Shop|<script|javascript:/, 'nor on the thank-you page';
    my ($mail) = $bench->mails;
    is_deeply [ PQAttack::header_problems( $mail, 'bob@example.net' ) ], [], 'sound headers';
    like $mail->header('From'), qr/<\Q$admin\E>\z/, 'From is the site\'s address, the name quoted';
    like $mail->header('Content-Type'), qr{\Atext/plain}, 'a plain-text mail';
    like $mail->body, qr/<script>alert\(2\)<\/script>/,   'holding the message as text';
};

done_testing();

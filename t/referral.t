# referral.cgi under a real web server: the friend gets the site's own text,
# one address at a time, within limits, whatever the visitor sends.
use strict;
use warnings;
use utf8;
use lib 't/lib';
use Encode ();
use Test::More;
use PQBench;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $bench = PQBench->start;
my $url   = $bench->install(
    'referral',
    settings => {
        MaxPostsPerClient => 0,
        MaxMailsPerFriend => 0,
        MaxPostsPerSender => 0,
        MaxPostsGlobal    => 0
    }
);
my $admin = 'webmaster@hillfarm.example';

my %good = ( name => 'Ann Example', email => 'ann@example.org', friend => 'bob@example.net' );

sub post {
    my ( $target, $as, %fields ) = @_;
    return $bench->post( $target, { %good, %fields }, aged => [ $as, 'referral' ] );
}

sub mail_count { return scalar( my @m = $bench->mails ) }

# The first visit makes the key the aged tokens are signed with; what the
# form page shows is held in common-contract.t.
$bench->get($url);

subtest 'the friend gets the site text and nothing else' => sub {
    $bench->clear_mails;
    my $res = post( $url, 'referral' );
    is $res->{status}, 200, 'status';
    like $res->{content},
        qr/Thank you, Ann Example\. Your recommendation of Hill Farm Shop for bob\@example\.net has been received\./,
        'thanks';
    my @mails = $bench->mails;
    is scalar @mails, 1, 'one mail';
    my $m = $mails[0];
    is_deeply [ $m->argv ], [ '-t', '-oi', '-f', $admin ], 'sendmail -t -oi -f the site address';
    is_deeply [ $m->headers('to') ], ['bob@example.net'],  'To: the friend only';
    ok !$m->headers('cc') && !$m->headers('bcc') && !$m->headers('reply-to'),
        'no Cc, Bcc or Reply-To';
    is $m->header('From'),    "\"Hill Farm Shop\" <$admin>",           'From: the site';
    is $m->header('Subject'), 'Ann Example recommends Hill Farm Shop', 'subject';
    my $home = $bench->base_url;
    like $m->body,
        qr/\AHello,\n\nAnn Example visited Hill Farm Shop and thought you would like it too:\n\n    \Q$home\E\n/,
        'the fixed text with the name and home page';
    like $m->body, qr/\nFresh eggs every morning\.\nOpen Tuesday to Sunday\.\n/,
        "the site's own message";
    unlike $m->body, qr/ann\@example\.org/, "the visitor's address is not in the text";

    my $plain = $bench->install(
        'referral',
        as       => 'plain',
        off      => ['ReferralAdminMessage'],
        settings => { MaxMailsPerFriend => 0 }
    );
    $bench->get($plain);
    $bench->clear_mails;
    post( $plain, 'plain', name => 'Zoë Ørsted' );
    ($m) = $bench->mails;
    unlike $m->body, qr/Fresh eggs/, 'no site message when it is off';
    is $m->header('Subject'), 'Zoë Ørsted recommends Hill Farm Shop',
        'non-ASCII name, encoded subject';
};

subtest 'names: only letters, spaces and a few marks' => sub {
    $bench->clear_mails;
    my @allowed = (
        'J. Smith',
        "Zoë O'Neil-Brown",
        'J. R. R. Tolkien',
        'Mary Ann',
        "D\x{2019}Arcy",
        'Ann  Lee'
    );
    for my $name (@allowed) {
        like post( $url, 'referral', name => $name )->{content}, qr/Thank you/, "allowed: $name";
    }
    is mail_count(), scalar @allowed, 'one mail each';
    $bench->clear_mails;
    my @refused = (
        'Visit http://spam.example', 'cheap-pills.example',
        'www.spam.example',          'J.Smith',
        'Ann.',                      'Ann <b>',
        'Ann!',                      'Buy now: 50% off',
        '12345',                     'Ann & Bob',
        'Ann (admin)',               'me@example.org',
        q{'-.},
    );
    for my $name (@refused) {
        like post( $url, 'referral', name => $name )->{content},
            qr/Please use only letters, spaces and the marks/,
            "refused: $name";
    }
    is mail_count(), 0, 'no mail for any of them';
};

subtest 'each validation message' => sub {
    $bench->clear_mails;
    my @cases = (
        [ [ name   => q{} ],      'Please enter your name.' ],
        [ [ name   => 'A' x 51 ], 'Your name is too long (at most 50 characters).' ],
        [ [ email  => q{} ],      'Please enter your e-mail address.' ],
        [ [ email  => 'ann' ],    'Your e-mail address does not look right.' ],
        [ [ friend => q{} ],      q{Please enter your friend's e-mail address.} ],
        [ [ friend => 'bob@' ],   q{Your friend's e-mail address does not look right.} ],
        [ [ friend => 'a@b.example, c@d.example' ], 'Please enter exactly one address.' ],
        [ [ friend => 'a@b.example c@d.example' ],  'Please enter exactly one address.' ],
        [ [ friend => 'a@b.example;c@d.example' ],  'Please enter exactly one address.' ],
        [ [ friend => 'Bob <bob@example.net>' ],    'Please enter exactly one address.' ],
    );
    for my $case (@cases) {
        my ( $fields, $message ) = @{$case};
        my $res   = post( $url, 'referral', @{$fields} );
        my $shown = $message =~ s/'/&#39;/gr;
        like $res->{content}, qr/<li>[^<]*\Q$shown\E/, "$fields->[0]='$fields->[1]'";
        my %kept = ( %good, @{$fields} );
        is PQBench::form_value( $res->{content}, $_ ), $kept{$_}, "$fields->[0]: $_ kept"
            for qw(name email friend);
    }
    is mail_count(), 0, 'no mail for any of them';
};

subtest 'line breaks in header-bound fields are refused' => sub {
    $bench->clear_mails;
    for my $break ( "\r\n", "\n", "\r" ) {
        my $shown = $break =~ s/\r/CR/r =~ s/\n/LF/r;
        like post( $url, 'referral', name => "Ann${break}Bcc: victim\@example.org" )->{content},
            qr/Your name must be on a single line\./, "name with $shown";
        like post( $url, 'referral', email => "ann\@example.org${break}Bcc: victim\@example.org" )
            ->{content},
            qr/Your e-mail address must be on a single line\./, "email with $shown";
        like post( $url, 'referral', friend => "bob\@example.net${break}Cc: victim\@example.org" )
            ->{content},
            qr/Your friend&#39;s e-mail address must be on a single line\./, "friend with $shown";
    }
    is mail_count(), 0, 'no mail sent';
};

subtest 'a second friend field never adds a recipient' => sub {
    $bench->clear_mails;
    my $res = $bench->post_form(
        $url,
        [   name       => $good{name},
            email      => $good{email},
            friend     => 'first@example.net',
            friend     => 'second@example.net',
            pq_website => q{},
            pq_token   => $bench->aged_token( 'referral', 'referral', 10 )
        ]
    );
    like $res->{content}, qr/Thank you/, 'sent';
    my @mails = $bench->mails;
    is scalar @mails, 1, 'one mail';
    is_deeply [ $mails[0]->headers('to') ], ['first@example.net'], 'to the first address only';
};

subtest 'markup in every field comes back escaped' => sub {
    my $evil = q{<script>alert(1)</script>"'};
    my $res  = post( $url, 'referral', name => $evil, email => $evil, friend => $evil );
    unlike $res->{content}, qr/<script>alert/, 'no markup';
    is
        scalar( ()
        = $res->{content} =~ /value="&lt;script&gt;alert\(1\)&lt;\/script&gt;&quot;&#39;"/g ), 3,
        'all three fields escaped';
};

subtest 'limits per client, per friend and per sender' => sub {
    my $limited = $bench->install(
        'referral',
        as       => 'limits',
        settings => { MaxPostsPerClient => 4, MaxMailsPerFriend => 1, MaxPostsPerSender => 2 }
    );
    $bench->get($limited);
    $bench->clear_mails;
    my @steps = (
        [ friend => 'f1@example.net', email => 's1@example.org', 200, 'Thank you' ],
        [   friend => 'F1@EXAMPLE.NET',
            email  => 's2@example.org',
            200, 'at most one recommendation a day'
        ],
        [ friend => 'f2@example.net', email => 's1@example.org', 200, 'Thank you' ],
        [   friend => 'f3@example.net',
            email  => 'S1@example.org',
            429, 'Enough recommendations have been sent from'
        ],
        [ friend => 'f4@example.net', email => 's2@example.org', 200, 'Thank you' ],
        [   friend => 'f5@example.net',
            email  => 's3@example.org',
            429, 'You have sent several recommendations'
        ],
    );
    for my $step (@steps) {
        my ( $status, $text ) = splice @{$step}, 4, 2;
        my $res = post( $limited, 'limits', @{$step} );
        is $res->{status}, $status, "$step->[1] from $step->[3]: $status";
        like $res->{content}, qr/\Q$text\E/, "$step->[1] from $step->[3]: page";
    }
    is_deeply [ map { $_->header('To') } $bench->mails ],
        [qw(f1@example.net f2@example.net f4@example.net)],
        'refused attempts and a friend who had a note today get no mail';
    unlike PQBench::slurp( $bench->data_dir('limits') . '/ratelimit.txt' ),
        qr/example|127\.0\.0\.1/,
        'addresses kept only as hashes';
};

subtest 'support files' => sub {
    my $gen      = $bench->generated('referral');
    my $snippets = PQBench::slurp("$gen/referral.scriptlets.html");
    like $snippets, qr/<form method="post" action="\Q$url\E"/, 'snippet form posts to the script';
    like $snippets, qr/<a href="\Q$url\E">Tell a friend about Hill Farm Shop<\/a>/, 'snippet link';
    my $readme = PQBench::slurp("$gen/referral.readme.html");
    like $readme,               qr/\Q$url\E/,                   'readme names the script URL';
    unlike $snippets . $readme, qr/\$SCRIPTURL\$|\$SITENAME\$/, 'no placeholder left';
    my @names = $snippets =~ /<input[^>]*\bname="([^"]+)"/g;
    is_deeply [ sort @names ], [ sort qw(name email friend pq_website) ],
        'snippet fields are the script fields and the honeypot';
};

done_testing;

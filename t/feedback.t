# feedback.cgi under a real web server: the form, validation, hostile input,
# the mail it sends and what happens under load.
use strict;
use warnings;
use lib 't/lib';
use utf8;
use Encode ();
use Test::More;
use PQBench;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $bench = PQBench->start;
my $url
    = $bench->install( 'feedback', settings => { MaxPostsPerClient => 0, MaxPostsGlobal => 0 } );
my $admin = 'webmaster@hillfarm.example';

my %good = (
    name    => 'Ann Example',
    email   => 'ann@example.org',
    subject => 'Eggs',
    message => "Do you sell duck eggs?\nThanks!",
);

# The good fields with a token old enough to pass, unless the fields say
# otherwise, to the script installed as $as.
sub post {
    my ( $target, $as, %fields ) = @_;
    return $bench->post( $target, { %good, %fields }, aged => [ $as, 'feedback' ] );
}

sub mail_count { return scalar( my @m = $bench->mails ) }

# The first visit makes the key the aged tokens are signed with; what the
# form page shows is held in common-contract.t.
$bench->get($url);

subtest 'a message is mailed to the administrator only' => sub {
    $bench->clear_mails;
    my $res = post( $url, 'feedback' );
    is $res->{status}, 200, 'status';
    like $res->{content},
        qr/Thank you, Ann Example\. Your message has been sent to Hill Farm Shop\./, 'thanks';
    like $res->{content}, qr{<a href="http://127\.0\.0\.1:\d+/">Return to the home page</a>},
        'links home';
    my @mails = $bench->mails;
    is scalar @mails, 1, 'one mail';
    my $m = $mails[0];
    is_deeply [ $m->argv ], [ '-t', '-oi', '-f', $admin ], 'sendmail -t -oi -f the site address';
    is_deeply [ $m->headers('to') ], [$admin],             'To: the administrator, once';
    ok !$m->headers('cc') && !$m->headers('bcc'), 'no Cc or Bcc';
    is $m->header('Reply-To'), 'ann@example.org',                           'Reply-To: the visitor';
    is $m->header('From'),     "\"Hill Farm Shop feedback form\" <$admin>", 'From: the site';
    is $m->header('Subject'),  'Feedback: Eggs',                            'subject';
    ok $m->header('Date') && $m->header('Message-ID'), 'Date and Message-ID';
    like $m->body, qr/^Name:    Ann Example$/m,              'name in the body';
    like $m->body, qr/Do you sell duck eggs\?\nThanks!\n\z/, 'message at the end of the body';

    $bench->clear_mails;
    $res = post(
        $url, 'feedback',
        email   => q{},
        subject => q{},
        name    => 'Zoë Ørsted',
        message => 'Grüße'
    );
    like Encode::decode( 'UTF-8', $res->{content} ), qr/Thank you, Zoë Ørsted\./,
        'non-ASCII name thanked';
    ($m) = $bench->mails;
    ok !$m->headers('reply-to'), 'no Reply-To without an address';
    is $m->header('Subject'), 'Feedback: message from Zoë Ørsted',
        'default subject, RFC 2047 encoded';
    like $m->raw,  qr/^Subject: =\?UTF-8\?B\?/m, 'encoded on the wire';
    like $m->body, qr/Grüße\n\z/,                'UTF-8 body';
};

subtest 'each validation message, the form shown again with the input kept' => sub {
    $bench->clear_mails;
    my @cases = (
        [ { name    => q{} },           'Please enter your name.' ],
        [ { name    => '   ' },         'Please enter your name.' ],
        [ { message => q{} },           'Please write your message.' ],
        [ { email   => 'ann@example' }, 'Your e-mail address needs a dot in the part after the @' ],
        [ { email   => 'ann example.org' }, 'Your e-mail address does not look right.' ],
        [ { name    => 'n' x 101 },         'Your name is too long (at most 100 characters).' ],
        [ { subject => 's' x 151 },         'The subject is too long (at most 150 characters).' ],
        [ { message => 'm' x 5001 },        'Your message is too long (at most 5000 characters).' ],
        [ { message => "bell\x07" },        'Your message contains control characters.' ],
        [ { name    => "Ann\tTab" },        'Your name must be on a single line.' ],
    );
    for my $case (@cases) {
        my ( $fields, $message ) = @{$case};
        my $res   = post( $url, 'feedback', %{$fields} );
        my $label = join q{,}, map { "$_=" . substr $fields->{$_}, 0, 15 } sort keys %{$fields};
        is $res->{status}, 200, "$label: status";
        like $res->{content}, qr/<li>\Q$message\E/, "$label: message";
        my %kept = ( %good, %{$fields} );
        is PQBench::form_value( $res->{content}, $_ ), $kept{$_} =~ s/\A\s+|\s+\z//gr,
            "$label: $_ kept"
            for grep { $kept{$_} !~ /[\x00-\x1f]/ } qw(name email subject);
        ok defined PQBench::form_value( $res->{content}, 'pq_token' ), "$label: a fresh token";
    }
    my $res = post( $url, 'feedback', name => q{}, message => q{} );
    like $res->{content}, qr/Please enter your name\..*Please write your message\./s,
        'all problems listed at once';
    is mail_count(), 0, 'no mail for any of them';
};

subtest 'line breaks in header-bound fields are refused' => sub {
    $bench->clear_mails;
    my @cases = (
        [ name => "Ann\r\nBcc: victim\@example.org", 'Your name must be on a single line.' ],
        [ name => "Ann\nBcc: victim\@example.org",   'Your name must be on a single line.' ],
        [   email => "ann\@example.org\r\nBcc: victim\@example.org",
            'Your e-mail address must be on a single line.'
        ],
        [   email => "ann\@example.org\nCc: victim\@example.org",
            'Your e-mail address must be on a single line.'
        ],
        [   email => "ann\@example.org\rTo: victim\@example.org",
            'Your e-mail address must be on a single line.'
        ],
        [ subject => "Hi\r\nBcc: victim\@example.org", 'The subject must be on a single line.' ],
        [ subject => "Hi\nContent-Type: text/html",    'The subject must be on a single line.' ],
        [ subject => "Hi\rX: y",                       'The subject must be on a single line.' ],
    );
    for my $case (@cases) {
        my ( $field, $value, $message ) = @{$case};
        my $res = post( $url, 'feedback', $field => $value );
        like $res->{content}, qr/<li>\Q$message\E/,
            "$field with " . ( $value =~ /\r\n/ ? 'CRLF' : $value =~ /\n/ ? 'LF' : 'CR' );
    }
    is mail_count(), 0, 'no mail sent';
};

subtest 'markup in every field comes back escaped' => sub {
    my $evil = q{<script>alert("x")</script><img src=x onerror=alert(1)>'};
    my $res  = post(
        $url, 'feedback',
        name    => $evil,
        email   => 'bad' . $evil,
        subject => $evil,
        message => $evil
    );
    is $res->{status}, 200, 'form shown again (bad address)';
    unlike $res->{content}, qr/<script>alert|<img src=x/, 'no markup from the visitor';
    like $res->{content},
        qr/&lt;script&gt;alert\(&quot;x&quot;\)&lt;\/script&gt;&lt;img src=x onerror=alert\(1\)&gt;&#39;/,
        'escaped text instead';
    like $res->{content}, qr/<textarea[^>]*>&lt;script&gt;/, 'in the message box too';

    $bench->clear_mails;
    $res = post( $url, 'feedback', name => $evil, subject => $evil, message => $evil );
    like $res->{content},   qr/Thank you, &lt;script&gt;/, 'thank-you page escapes the name';
    unlike $res->{content}, qr/<script>alert/,             'and shows no markup';
    my ($m) = $bench->mails;
    like $m->body, qr/\Q$evil\E\n\z/, 'the mail (plain text) carries the text as typed';
};

subtest 'a message that cannot be mailed is kept, and the visitor told it arrived' => sub {
    my @cases = (
        [ 'a failing sendmail', 'mailed', {}, 'fake-sendmail failed: exit 75' ],
        [   'an Admin Email the script cannot use',
            'badaddr',
            { set => { AdminEmail => 'webmaster at hillfarm' } },
            q{settings: Admin Email holds 'webmaster at hillfarm', which is not an address}
        ],
    );
    for my $case (@cases) {
        my ( $label, $as, $install, $logged ) = @{$case};
        my $target = $bench->install( 'feedback', as => $as, %{$install} );
        $bench->get($target);
        $bench->clear_mails;
        $bench->sendmail_fails(1) if $as eq 'mailed';
        my $res = post( $target, $as, message => "Kept words of $as" );
        $bench->sendmail_fails(0);
        is $res->{status}, 200, "$label: answered";
        like $res->{content}, qr/Your message has been received by Hill Farm Shop/,
            "$label: received, not lost";
        my @kept = glob $bench->data_dir($as) . '/unsent/*.txt';
        is scalar @kept, 1, "$label: kept in the data folder";
        like PQBench::slurp( $kept[0] ), qr/Kept words of \Q$as\E/, "$label: with the message";
        is( ( stat $kept[0] )[2] & oct 777, oct 600, "$label: for the owner alone" );
        like $bench->error_log, qr/\Q$logged\E/, "$label: the log says why";
        like $bench->check_page($target)->{content}, qr/1 message\(s\) could not be mailed/,
            "$label: the check page counts it";
    }
    like $bench->check_page( $bench->base_url . 'cgi-bin/badaddr/feedback.cgi' )->{content},
        qr/&quot;webmaster at hillfarm&quot; is not an address mail can be sent to/,
        'the check page names the unusable address';
};

subtest 'an Admin Email list, a thank-you page of the site, a copy for the visitor' => sub {
    my $list = $bench->install(
        'feedback',
        as       => 'list',
        set      => { AdminEmail  => 'secretary@club.example, chair@club.example' },
        settings => { ThankYouUrl => q{'/thanks.html'}, CopyToVisitor => 1 }
    );
    $bench->get($list);
    $bench->clear_mails;
    my $res = post( $list, 'list' );
    is $res->{status},            303,            'the thank-you page of the settings';
    is $res->{headers}{location}, '/thanks.html', 'where it leads';
    my @mails = $bench->mails;
    is scalar @mails,           2, 'the message and the copy';
    is $mails[0]->header('To'), 'secretary@club.example, chair@club.example', 'to the whole list';
    is $mails[0]->header('From'), '"Hill Farm Shop feedback form" <secretary@club.example>',
        'from its first address';
    is $mails[1]->header('To'), 'ann@example.org', 'the copy to the one address typed';
    like $mails[1]->body, qr/copy of the message you sent.*Do you sell duck eggs\?/s,
        'saying what it is';
    post( $list, 'list', email => 'Ann+2@Example.org' );
    is scalar( () = $bench->mails ), 3, 'one copy a day to one mailbox, however it is spelt';
    unlike $bench->error_log, qr/Admin Email holds '(?:secretary|chair)/,
        'a good list is not reported';
    $bench->clear_mails;
    post( $url, 'feedback' );
    is scalar( () = $bench->mails ), 1, 'no copy unless the owner switches it on';
};

subtest 'rate limit per client' => sub {
    my $limited
        = $bench->install( 'feedback', as => 'limited', settings => { MaxPostsPerClient => 2 } );
    $bench->get($limited);
    $bench->clear_mails;
    is post( $limited, 'limited' )->{status}, 200, "post $_ allowed" for 1 .. 2;
    my $res = post( $limited, 'limited' );
    is $res->{status}, 429, 'third refused: 429';
    like $res->{content}, qr/You have sent several messages in a short time\./,
        'the settings message';
    is mail_count(), 2, 'two mails';
    $res = post( $limited, 'limited', name => q{} );
    like $res->{content}, qr/Please enter your name/, 'validation still answers over the limit';
};

subtest 'Mail::Sendmail chosen by an empty sendmail path' => sub {
    plan skip_all => 'Mail::Sendmail is installed here' if eval { require Mail::Sendmail; 1 };
    my $module = $bench->install( 'feedback', as => 'module', set => { SendmailPath => q{} } );
    $bench->get($module);
    my $res = post( $module, 'module' );
    is $res->{status}, 500, 'status 500';
    like $res->{content}, qr/Mail::Sendmail, which is not installed on this server/,
        'clear message';
};

subtest 'support files' => sub {
    my $gen      = $bench->generated('feedback');
    my $snippets = PQBench::slurp("$gen/feedback.scriptlets.html");
    like $snippets,   qr/<form method="post" action="\Q$url\E"/, 'snippet form posts to the script';
    like $snippets,   qr/<a href="\Q$url\E">/,                   'snippet link';
    like $snippets,   qr/Hill Farm Shop/,                        'site name filled in';
    unlike $snippets, qr/\$SCRIPTURL\$|\$SITENAME\$/,            'no placeholder left';
    my $readme = PQBench::slurp("$gen/feedback.readme.html");
    ( my $dir = $url ) =~ s/feedback\.cgi\z//;
    like $readme,   qr/\Q${dir}feedback.cgi\E/,     'readme names the script URL';
    like $readme,   qr/chmod 755/,                  'readme explains permissions';
    unlike $readme, qr/\$SCRIPTURL\$|\$SITENAME\$/, 'no placeholder left';

    # The snippet form, posted as a browser would, leads to the confirmation.
    my @names = $snippets =~ /<(?:input|textarea)[^>]*\bname="([^"]+)"/g;
    is_deeply [ sort @names ], [ sort qw(name email subject message pq_website) ],
        'snippet fields are the script fields and the honeypot';
    my $res = $bench->post_form( $url, { map { $_ => $good{$_} // q{} } @names } );
    like $res->{content}, qr/Thank you/, 'posting it delivers at once';
};

done_testing;

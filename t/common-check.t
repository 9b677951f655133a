#!/usr/bin/perl
# The owner's check page of every kind that has one (?check=1): the rows
# every install gets, what it finds out by asking the server for a data
# file, rows other library code registers, and its limit; and the admin
# setup page as the read-me describes it.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;

my $bench = PQBench->start;

for my $kind (qw(feedback referral guestbook)) {
    subtest "$kind: the check page of a fresh install" => sub {
        my $url = $bench->install($kind);
        my $res = $bench->check_page($url);
        is $res->{status},                  200,       'served';
        is $res->{headers}{'x-robots-tag'}, 'noindex', 'kept out of search engines';
        my $page = $res->{content};
        like $page, qr/<li class="pq-check-ok"><strong>OK \S+ Perl:<\/strong>/, 'perl';
        like $page,
            qr/Data folder:<\/strong> The data folder is perl-qorver-data\/htdocs\/cgi-bin\/$kind\/$kind-data, outside/,
            'the data folder, named as the owner finds it by FTP';
        like $page, qr/Mail:<\/strong> The mail program \S+ is there/, 'the mail program';
        like $page, qr/Nothing is wrong that the script can see/,      'and the verdict';
        my $key = PQBench::slurp( $bench->data_dir($kind) . '/secret.key' );
        unlike $page, qr/\Q$key\E|\Q${\ $bench->root }\E/, 'no secret and no server path';
        is $bench->get( $bench->base_url . "cgi-bin/$kind/$kind-data/secret.key" )->{status}, 404,
            'where the data folder used to be, the web finds nothing';
    };
}

subtest 'every kind checks its own address against where it is served' => sub {
    for my $kind (qw(feedback referral guestbook maillist search msgboard login)) {
        my $url  = $bench->install( $kind, as => "self-$kind" );
        my $page = $bench->check_page($url)->{content};
        like $page, qr{URL:</strong> \Q$url\E is where the script is served\.},
            "$kind: its address";
        like $page, qr{Homepage URL:</strong> \S+ is a whole web address}, "$kind: the home page";
        like $page, qr{Members URL:</strong> \S+ is a whole web address},
            'login: the members\' pages'
            if $kind eq 'login';
    }
};

subtest 'the web addresses a script holds' => sub {
    my $base = $bench->base_url;
    ( my $https = $base ) =~ s{\Ahttp:}{https:};
    my @cases = (

        # label, compile options, settings section, level, what, text
        [   'the script served elsewhere',
            { set => { FeedbackUrlDir => "${base}cgi-bin/elsewhere/" } },
            undef,
            'problem',
            'Feedback URL',
            qr{\Q${base}\Ecgi-bin/elsewhere/feedback\.cgi is not where the script is served: that is \Q$base\Ecgi-bin/url-1/feedback\.cgi\.}
        ],
        [   'on another host',
            { set => { FeedbackUrlDir => 'http://other.example/cgi-bin/url-2/' } },
            undef,
            'problem',
            'Feedback URL',
            qr{is on other\.example, but the script is served at \Q$base\E}
        ],
        [   'https behind a proxy',
            { set => { FeedbackUrlDir => "${https}cgi-bin/url-3/" } },
            undef,
            'note',
            'Feedback URL',
            qr{says https://, but this page came over http://\. That is right when the host&#39;s proxy}
        ],
        [   'no scheme',
            { set => { FeedbackUrlDir => 'www.example.com/cgi-bin/' } },
            undef,
            'problem',
            'Feedback URL',
            qr{&quot;www\.example\.com/cgi-bin/feedback\.cgi&quot; has no http:// or https:// and no host}
        ],
        [   'a home page without a host',
            { set => { HomePageUrl => 'http:///index.html' } },
            undef,
            'problem',
            'Homepage URL',
            qr{&quot;http:///index\.html&quot; has no host after http://\.}
        ],
        [   'a banner of another scheme',
            { set => { BannerPath => 'ftp://example.com/logo.gif' }, on => ['BannerPath'] },
            undef,
            'problem',
            'Banner/Logo',
            qr{&quot;ftp://example\.com/logo\.gif&quot; is not an http:// or https:// address\.}
        ],
        [   'a thank-you page on the site',
            {},
            { ThankYouUrl => q{'/thanks.html'} },
            'ok',
            'Thank-you page ($ThankYouUrl)',
            qr{/thanks\.html is a whole web address}
        ],
        [   'a thank-you page with a space',
            {},
            { ThankYouUrl => q{'/thank you.html'} },
            'problem',
            'Thank-you page ($ThankYouUrl)',
            qr{holds a space, a quote or another character no web address may hold}
        ],
    );
    my $n = 0;
    for my $case (@cases) {
        my ( $label, $compile, $settings, $level, $what, $text ) = @{$case};
        my $url = $bench->install(
            'feedback',
            as => 'url-' . ++$n,
            %{$compile},
            $settings ? ( settings => $settings ) : ()
        );
        my $page = $bench->check_page($url)->{content};
        like $page, qr{<li class="pq-check-\Q$level\E"><strong>[^<]*\Q$what\E:</strong> [^<]*$text},
            "$label: a row of its own";
        like $page, qr/things? needs? your attention/, "$label: counted" if $level eq 'problem';
    }
};

subtest 'a stranger learns only whether all is well' => sub {
    for my $kind (qw(feedback referral guestbook msgboard maillist login search)) {
        my $url = $bench->install( $kind, as => "stranger-$kind" );
        my $res = $bench->get("$url?check=1");
        is $res->{status}, 200, "$kind: answered";
        like $res->{content},
            qr/<strong>(?:All is well\.|Something needs the owner's attention\.)</,
            "$kind: with the verdict";
        unlike $res->{content},
            qr/pq-check-|\w\@\w|sendmail|Perl 5|\Q${\ $bench->root }\E|accounts|subscribers|password is set/,
            "$kind: and nothing else: no address, path, program, version or count";
    }
    my $url  = $bench->base_url . 'cgi-bin/stranger-feedback/feedback.cgi';
    my $post = sub { $bench->post_form( "$url?check=1", { check => 1, code => $_[0] } ) };
    is $post->('WRONG-CODE-1')->{status}, 403, 'a wrong code shows nothing more';
    my ($file) = glob $bench->data_dir('stranger-feedback') . '/check-code-*.txt';
    ( my $code = PQBench::slurp($file) ) =~ s/\s+//g;
    like $post->( lc $code )->{content}, qr/pq-check-ok.*Perl/s,
        'the code from the data folder shows the details';
    is $post->($code)->{status}, 403, 'once';
    my $board  = $bench->base_url . 'cgi-bin/stranger-msgboard/msgboard.cgi';
    my $cookie = PQBench::cookie_of(
        $bench->choose_admin_password( 'stranger-msgboard', 'owner password 1' ) );
    like $bench->get( "$board?check=1", Cookie => $cookie )->{content}, qr/pq-check-ok/,
        'and so does the admin login of a kind that has one';
};

subtest 'a data folder the server hands out, and a wrong mail program' => sub {
    my $url = $bench->install(
        'feedback',
        as       => 'exposed',
        set      => { SendmailPath => '/nowhere/sendmail' },
        settings => { DataDir      => "'" . $bench->docroot . "/exposed-data'" }
    );
    my $page = $bench->check_page( $url, dir => $bench->docroot . '/exposed-data' )->{content};
    like $page, qr/class="pq-check-problem".*hands out its files.*the check fetched one/,
        'the served folder is a problem';
    like $page, qr{/nowhere/sendmail \(Path to sendmail in Perl-qorver\) is not a program},
        'so is the mail program';
    like $page, qr/2 things need your attention/, 'both counted';
    is_deeply [ glob $bench->docroot . '/exposed-data/check-probe*' ], [],
        'the probe file is removed';
};

subtest 'a hidden folder beside the script, and the owner told once when it is served' => sub {
    PQBench::write_file( $bench->root . '/perl-qorver-data/htdocs/cgi-bin/hidden', 'in the way' );
    my $url = $bench->install( 'referral', as => 'hidden' );
    $bench->clear_mails;
    my $page = $bench->check_page($url)->{content};
    my ($dir) = glob $bench->docroot . '/cgi-bin/hidden/referral-data-*';
    like $dir, qr/-data-[0-9a-f]{32}\z/, 'the data went beside the script under a random name';
    ok -e "$dir/.htaccess" && -e "$dir/index.html", 'guarded';
    like $page, qr/in a folder whose name ends in 32 random characters/, 'the check page says so';
    like $page, qr/class="pq-check-problem".*hands out its files/, 'and that this server serves it';
    unlike $page, qr/[0-9a-f]{32}/,                                'without its name';
    my @mails
        = grep { ( $_->header('Subject') // q{} ) =~ /its data can be downloaded/ } $bench->mails;
    is scalar @mails, 1, 'the owner is mailed';
    unlike $mails[0]->body, qr/[0-9a-f]{32}/, 'the mail does not spell the name out either';
    $bench->check_page($url);
    is scalar( grep { ( $_->header('Subject') // q{} ) =~ /downloaded/ } $bench->mails ), 1, 'once';
};

subtest 'the log-in limits named once, with an admin password and without' => sub {
    for my $kind (qw(guestbook maillist msgboard login)) {
        my $url = $bench->install( $kind, as => "limits-$kind" );
        $bench->choose_admin_password( "limits-$kind", 'a long owner passphrase 7' )
            if $kind ne 'login';
        my $page  = $bench->check_page($url)->{content};
        my $count = () = $page =~ /Log-in limits:/g;
        is $count, 1, "$kind: one row on the wrong-password file";
        like $page, qr/An admin password is set/, "$kind: the password is set" if $kind ne 'login';
    }
};

subtest 'the read-me tells of both proofs the admin setup page offers' => sub {
    for my $kind (qw(guestbook maillist msgboard)) {
        my $url    = $bench->install( $kind, as => "proof-$kind" );
        my $page   = $bench->get("$url?admin=1")->{content};
        my $readme = PQBench::slurp( $bench->generated("proof-$kind") . "/$kind.readme.html" );
        like $page, qr/admin-setup-.*perl-qorver-owner-[0-9a-f]{16}\.txt/s,
            "$kind: the page offers the code and the uploaded file";
        like $readme, qr/admin-setup-/,       "$kind: the read-me tells of the code";
        like $readme, qr/perl-qorver-owner-/, "$kind: and of the file";
    }
};

subtest 'the owner\'s first visit to the admin area tests a hidden folder too' => sub {
    PQBench::write_file( $bench->root . '/perl-qorver-data/htdocs/cgi-bin/hiddengb', 'in the way' );
    my $url = $bench->install( 'guestbook', as => 'hiddengb' );
    $bench->get("$url?admin=1");
    my ($code_file) = glob $bench->docroot . '/cgi-bin/hiddengb/guestbook-data-*/admin-setup-*.txt';
    ( my $code = PQBench::slurp( $code_file // die 'no one-time code' ) ) =~ s/\s+//g;
    $bench->clear_mails;
    my $res = $bench->post_form(
        $url,
        {   action   => 'setup',
            code     => $code,
            password => 'owner password 1234',
            again    => 'owner password 1234'
        }
    );
    $bench->get( "$url?admin=1", Cookie => PQBench::cookie_of($res) );
    is
        scalar( grep { ( $_->header('Subject') // q{} ) =~ /its data can be downloaded/ }
            $bench->mails ), 1,
        'the owner is mailed from the admin area';
};

subtest 'rows from other library code, and the limit' => sub {
    PQBench::load_lib(qw(base html form store guard logins owner_code check));
    my $dir = main::pq_data_dir( $bench->root . '/check-data' );
    main::pq_check_register(
        sub {
            my ($ctx) = @_;
            return [ 'problem', 'Recipients', "bad address for $ctx->{title}" ];
        }
    );
    local $ENV{REMOTE_ADDR} = '192.0.2.7';
    my $page = sub {
        open my $saved, '>&', \*STDOUT or die "dup: $!";
        close STDOUT;
        my $buffer = q{};
        open STDOUT, '>', \$buffer or die "STDOUT to memory: $!";
        my $ok
            = eval { main::pq_check_page( dir => $dir, title => 'Test check', session => 1 ); 1 };
        my $err = $@;
        close STDOUT;
        open STDOUT, '>&', $saved or die "restore STDOUT: $!";
        return $ok ? $buffer : $err;
    };
    like $page->(), qr/Recipients:<\/strong> bad address for Test check<\/li>/,
        'a registered row is shown, with the page\'s context';
    $page->() for 2 .. 20;
    my $refused = $page->();
    is ref $refused && $refused->{pq_status}, 429, 'the 21st check within the hour is refused';
};

done_testing;

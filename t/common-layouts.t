#!/usr/bin/perl
# The scripts on the layouts real hosts use (t/lib/PQLayouts.pm): a per-user
# site under Apache with suEXEC, ScriptAlias to a folder outside the
# document root, a site under a path, lighttpd, nginx with fcgiwrap. On
# each, a few flows an owner and the visitors go through, over real HTTP:
# the feedback snippet pasted into a page works on the first press, Member
# Login puts a member on the list its owner sees, a remake and re-upload
# keeps the data, no stored file answers over HTTP, and in Chromium one
# press on the pasted form of every kind that takes a post arrives and the
# owner sets up an admin area.
use strict;
use warnings;
use Test::More;
use File::Find ();
use File::Temp ();
use JSON::PP   ();
use FindBin    ();
use lib "$FindBin::Bin/lib";
use PQBench;
use PQLayouts;

my $bench = PQBench->start;

# The code blocks of a snippets page, as an owner copies them.
sub snippets {
    my ($html) = @_;
    my %named = ( lt => '<', gt => '>', quot => q{"}, amp => q{&}, '#39' => q{'} );
    return map {s/&(lt|gt|quot|amp|#39);/$named{$1}/gr} $html =~ m{<pre\b[^>]*>(.*?)</pre>}gs;
}

sub last_mail_to {
    my ( $site, $address ) = @_;
    my @mails = grep { ( $_->header('To') // q{} ) eq $address } $site->mails;
    return $mails[-1];
}

my %FLOW = (
    'the feedback snippet pasted in a page works on the first press' => sub {
        my ($site) = @_;
        my $script = $site->install( 'feedback', 'fb', settings => { FormMinSeconds => 0 } );
        my ($code)
            = grep {/<form\b/}
            snippets( PQBench::slurp( $site->{root} . '/gen/fb/feedback.scriptlets.html' ) );
        my $page = $site->write_page( 'contact.html',
            "<!DOCTYPE html>\n<title>Contact</title>\n$code\n" );
        my $html     = $bench->get($page)->{content} // q{};
        my ($form)   = $html            =~ m{(<form\b.*?</form>)}s;
        my ($action) = ( $form // q{} ) =~ m{\baction="([^"]+)"};
        is $action, $script, 'the pasted form posts to the script';
        my %fields   = map { $_ => q{} } ( $form // q{} ) =~ m{\bname="([^"]+)"}g;
        my ($origin) = $page =~ m{\A(https?://[^/]+)};
        my $typed    = "Sent from a page of the site $$";
        my $res      = $bench->post_form(
            $action,
            {   %fields,
                name    => 'Ann',
                email   => 'ann@example.org',
                subject => 'Hi',
                message => $typed
            },
            { headers => { Origin => $origin, Referer => $page } }
        );
        is $res->{status}, 200, 'the first press is accepted' or diag $site->error_log;
        ok( ( grep { $_->body =~ /\Q$typed\E/ } $site->mails ), 'and mailed' );
    },
    'Login adds a member to the list its owner sees' => sub {
        my ($site) = @_;
        my $list   = $site->install( 'maillist', 'list', settings => { FormMinSeconds => 0 } );
        my $login  = $site->install(
            'login', 'club',
            on       => ['LoginMaillistPath'],
            set      => { LoginMaillistPath => $site->script_dir('list') },
            settings => { FormMinSeconds    => 0, MaxRequestsPerClient => 0 }
        );
        is $bench->get("$list?check=1")->{status}, 200, 'the owner has looked at the list first';
        my $res = $bench->post(
            $login,
            {   pq_token => $bench->token_of("$login?register=1"),
                action   => 'register',
                user     => 'eve',
                email    => 'eve@example.org',
                agree    => 1,
                maillist => 1
            }
        );
        like $res->{content}, qr/Please check your mail/, 'sign-up' or diag $site->error_log;
        my ($token)
            = ( last_mail_to( $site, 'eve@example.org' ) // return fail('no mail') )->body
            =~ /\?confirm=([0-9a-f]{32})/;
        $res = $bench->post_form(
            $login,
            {   action    => 'confirm',
                token     => $token,
                password  => 'eve password 12',
                password2 => 'eve password 12'
            }
        );
        like $res->{content}, qr/You are on the mailing list too/, 'activated, and on the list'
            or diag $site->error_log;
        my $welcome = last_mail_to( $site, 'eve@example.org' );
        my ($leave) = ( $welcome ? $welcome->body : q{} ) =~ /\?unsubscribe=([0-9a-f]{32})/;
        ok $leave, 'the list welcomed her';
        like $bench->check_page( $login, within => $site->{root} )->{content},
            qr/whose subscribers are in/,
            'Login\'s check page names the list it reached';

        # The list's owner sets up the admin area as the read-me says (the
        # one-time code from the data folder) and sees her there.
        $bench->get("$list?admin=1");
        my ($code_file) = data_files( $site, 'list', qr/admin-setup-.*\.txt\z/ );
        ok $code_file, 'the admin page left its one-time code in the data folder' or return;
        ( my $code = PQBench::slurp($code_file) ) =~ s/\s+//g;
        $res = $bench->post_form(
            $list,
            {   action   => 'setup',
                code     => $code,
                password => 'list owner 1234',
                again    => 'list owner 1234'
            }
        );
        my $cookie = PQBench::cookie_of($res);
        like $bench->get( "$list?admin=1", Cookie => $cookie )->{content}, qr/eve\@example\.org/,
            'the list\'s admin view shows the member';
        $res = $bench->post_form( $list, { action => 'unsubscribe', token => $leave // q{} } );
        like $res->{content}, qr/eve\@example\.org has left/,
            'the list\'s own pages know her: her leave link works';
    },
    'a remake and re-upload keep everything' => sub {
        my ($site) = @_;
        my $url    = $site->install( 'guestbook', 'gb', settings => { FormMinSeconds => 0 } );
        my $res    = $bench->post_form(
            $url,
            {   action     => 'sign',
                name       => 'Before the remake',
                email      => q{},
                homepage   => q{},
                comment    => 'Still here?',
                pq_website => q{},
                pq_token   => $bench->token_of($url)
            }
        );
        cmp_ok $res->{status}, q{<}, 400, 'signed' or diag $site->error_log;
        $site->install( 'guestbook', 'gb', settings => { FormMinSeconds => 0 } );
        like $bench->get($url)->{content}, qr/Before the remake/, 'the entry is still shown';
        unlike $bench->check_page( $url, within => $site->{root} )->{content}, qr/Another folder/,
            'and the data stayed in one folder';
    },
);

my @FLOWS = sort keys %FLOW;

# The files matching $pattern in the data folder of the install $name,
# wherever the script put it.
sub data_files {
    my ( $site, $name, $pattern ) = @_;
    my @found;
    File::Find::find(
        {   no_chdir => 1,
            wanted   => sub {
                push @found, $File::Find::name
                    if m{/\Q$name\E/[a-z]+-data(?:-[0-9a-f]{32})?/[^/]+\z} && -f && m{$pattern};
            }
        },
        $site->{root}
    );
    return @found;
}

# Last on every layout: every file in a data folder, asked for over HTTP.
sub no_file_served {
    my ($site) = @_;
    my @files;
    File::Find::find(
        {   no_chdir => 1,
            wanted   =>
                sub { push @files, $File::Find::name if -f && m{/[a-z]+-data(?:-[0-9a-f]{32})?/} }
        },
        $site->{root}
    );
    ok @files > 5, 'the flows left data files (' . scalar(@files) . ')';
    my @served;
    for my $file (@files) {
        for my $pair ( $site->served_dirs ) {
            my ( $dir, $path ) = @{$pair};
            next if index( $file, "$dir/" ) != 0;
            my $url = "http://127.0.0.1:$site->{port}$path" . substr $file, length($dir) + 1;
            push @served, $url if $bench->get($url)->{status} == 200;
        }
    }
    is_deeply \@served, [], 'no stored file answers over HTTP';
    return;
}

# One press in Chromium on the pasted form of every kind that takes a post,
# on every layout: [kind, what is typed ("%s": a marker of the step), what
# the page says after it, how to tell it arrived].
my @PRESSED = (
    [   'feedback',
        { name => 'Ann Example', email => 'ann@example.org', message => 'Duck eggs? %s' },
        'Thank you', 'mailed'
    ],
    [   'referral',
        { name => 'Ann Example', email => 'ann@example.org', friend => 'friend-%s@example.net' },
        'Thank you', 'mailed'
    ],
    [ 'maillist',  { email => 'ann-%s@example.org', agree => '1' }, 'Thank you', 'mailed' ],
    [ 'guestbook', { name  => 'Ann Example', comment => 'Lovely farm. %s' }, 'Thank you', 'shown' ],
    [   'msgboard', { name => 'Ann Example', subject => 'Oranges %s', body => 'Any left? %s' },
        'Thank you', 'shown'
    ],
);

sub browser_steps {
    my ( $site, $steps ) = @_;
    for my $row (@PRESSED) {
        my ( $kind, $fill, $says, $how ) = @{$row};
        my $url    = $site->install( $kind, "p$kind" );
        my $html   = PQBench::slurp( $site->{root} . "/gen/p$kind/$kind.scriptlets.html" );
        my ($form) = grep {/<form method="post"/} snippets($html);
        my $marker = "$site->{name}-$kind-$$" =~ s/[^A-Za-z0-9]/x/gr;
        my $page   = $site->write_page( "$kind.html",
                  "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                . "<title>Our $kind</title>\n</head>\n<body>\n<h1>Our $kind</h1>\n"
                . ( $form // q{} )
                . "\n</body>\n</html>\n" );
        push @{$steps},
            {
            name   => "$site->{name}: $kind",
            url    => $page,
            fill   => { map { $_ => $fill->{$_} =~ s/%s/$marker/gr } keys %{$fill} },
            site   => $site,
            script => $url,
            says   => $says,
            marker => $marker,
            how    => $how
            };
    }

    # The owner's first visit to the admin area, in the browser: the
    # one-time code from the data folder, then the password twice.
    my $admin = $site->install( 'guestbook', 'owner' ) . '?admin=1';
    $bench->get($admin);
    my ($code_file) = data_files( $site, 'owner', qr/admin-setup-.*\.txt\z/ );
    ( my $code = defined $code_file ? PQBench::slurp($code_file) : q{} ) =~ s/\s+//g;
    push @{$steps},
        {
        name => "$site->{name}: the owner's set-up",
        url  => $admin,
        fill =>
            { code => $code, password => 'owner password 1234', again => 'owner password 1234' },
        site => $site,
        says => 'Log out',
        how  => 'admin'
        };
    return;
}

my $TOOL     = PQBench::repo_dir() . '/tests/browser-check';
my $HAS_NODE = grep { -x "$_/node" } split /:/, $ENV{PATH} || '/usr/bin';
my $BROWSER_WHY
    = !-x '/usr/bin/chromium' ? 'no /usr/bin/chromium (apt-get install chromium)'
    : !$HAS_NODE              ? 'no node (apt-get install nodejs)'
    : system( PQBench::repo_dir() . '/tests/npm-setup.sh' ) != 0 ? 'tests/npm-setup.sh failed'
    :                                                              q{};

my ( @sites, @steps );
for my $layout ( $ENV{PQ_LAYOUT} || PQLayouts->layouts ) {
    subtest $layout => sub {
        my $site = PQLayouts->start( $layout, $bench );
        plan skip_all => "$layout: $PQLayouts::WHY" if !$site;
        push @sites, $site;
        for my $flow (@FLOWS) {
            subtest $flow => sub { $FLOW{$flow}->($site) };
        }
        browser_steps( $site, \@steps ) if $BROWSER_WHY eq q{};
    };
}

SKIP: {
    skip $BROWSER_WHY, 1 if $BROWSER_WHY ne q{};
    subtest 'one press in Chromium on every pasted form and the owner\'s set-up, on every layout' =>
        sub {
        my $job = File::Temp->new( SUFFIX => '.json' );
        print {$job} JSON::PP->new->utf8->canonical->encode(
            {   steps =>
                    [ map { { name => $_->{name}, url => $_->{url}, fill => $_->{fill} } } @steps ]
            }
        );
        close $job;
        my $out = PQBench::capture( 'node', "$TOOL/press.js", $job->filename );
        my %got = map { $_->{name} => $_ } grep {defined} map {
            eval { JSON::PP->new->utf8->decode($_) }
            }
            split /\n/, $out;
        for my $step (@steps) {
            my $res = $got{ $step->{name} } || { error => "no answer: $out" };
            my $arrived
                = $step->{how} eq 'admin'
                ? data_files( $step->{site}, 'owner', qr{/admin-password\z} )
                : $step->{how} eq 'mailed' ? grep { index( $_->raw, $step->{marker} ) >= 0 }
                $step->{site}->mails
                : index( $bench->get( $step->{script} )->{content} // q{}, $step->{marker} ) >= 0;
            ok !defined $res->{error}
                && ( $res->{statuses} || [] )->[-1] == 200
                && index( $res->{text} // q{}, $step->{says} ) >= 0
                && $arrived, "$step->{name}: one press, and it arrived"
                or diag explain $res;
        }
        };
}

for my $site (@sites) {
    subtest "$site->{name}: no stored file is reachable over HTTP" => sub { no_file_served($site) };
    $site->stop;
}

done_testing;

#!/usr/bin/perl
# The generated guestbook under a real web server: signing and reading,
# every validation message, hostile input, the notification mail, the
# abuse guards and the admin view.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;

my $bench = PQBench->start;
my %quick = ( FormMinSeconds => 0, MaxEntriesPerClient => 0, MaxPostsGlobal => 0 );
my $url   = $bench->install( 'guestbook', settings => \%quick );

# A signing as the guestbook's own form sends it; a field given as undef
# is left out.
sub sign {
    my ( $to, %fields ) = @_;
    my %form = (
        action     => 'sign',
        name       => 'Ann',
        email      => q{},
        homepage   => q{},
        comment    => 'Lovely farm.',
        pq_website => q{},
        pq_token   => $bench->token_of($to),
        %fields,
    );
    delete @form{ grep { !defined $form{$_} } keys %form };
    return $bench->post_form( $to, \%form );
}

sub entries_file { return $bench->data_dir( $_[0] ) . '/entries.txt' }

sub stored_names {
    my ($name) = @_;
    PQBench::load_lib(qw(base store guard));
    my $file = "$FindBin::Bin/../scripts/guestbook/store.pl";
    do $file if !defined &main::gb_parse_entries;
    return [ map { $_->{name} }
            @{ main::gb_parse_entries( main::pq_read_file( entries_file($name) ) ) } ];
}

subtest 'the generated script and its support files' => sub {
    my $script = $bench->script_path('guestbook');
    my $check  = `$^X -wc $script 2>&1`;
    like( $check, qr/syntax OK/, 'perl -wc passes' );
    unlike( $check, qr/line \d+/, 'without warnings' );
    my $critic = `perlcritic --exclude TestingAndDebugging::RequireUseStrict $script 2>&1`;
    like( $critic, qr/source OK/, 'perlcritic passes' ) or diag $critic;
    my $gen      = $bench->generated('guestbook');
    my $snippets = do { local ( @ARGV, $/ ) = "$gen/guestbook.scriptlets.html"; <> };
    like( $snippets, qr/\Q$url\E/, 'the snippets reach the script' );
    my $readme = do { local ( @ARGV, $/ ) = "$gen/guestbook.readme.html"; <> };
    like( $readme, qr/Hill Farm Shop/, 'the read-me names the site' );
    like( $readme, qr/one-time code/,  'and tells how to choose the admin password' );
    unlike( $snippets . $readme, qr/\$(?:SITENAME|SCRIPTURL)\$/, 'no placeholder is left' );
};

subtest 'an empty guestbook shows the form' => sub {
    my $res = $bench->get($url);
    is( $res->{status}, 200, 'status' );
    like( $res->{content}, qr/No entries so far/, 'no entries yet' );
};

subtest 'signing stores the entry, shows it newest first and mails the admin' => sub {
    $bench->clear_mails;
    my $res = sign( $url, name => 'First', comment => 'one' );
    is( $res->{status}, 200, 'first entry accepted' );
    $res = sign(
        $url,
        name     => "J\x{f6}rg",
        email    => 'jorg@visitor.example',
        homepage => 'https://jorg.example/farm?x=1&y=2',
        comment  => "Line one\nline two\n\nNew paragraph",
    );
    like(
        $res->{content},
        qr/Thank you for signing the guestbook, J\x{c3}\x{b6}rg/,
        'thank-you page'
    );
    my $page = $bench->get($url)->{content};
    like( $page, qr/2 entries so far/,        'counted' );
    like( $page, qr/J\x{c3}\x{b6}rg.*First/s, 'newest first' );
    like(
        $page,
        qr{<a href="https://jorg\.example/farm\?x=1&amp;y=2" rel="nofollow[^"]*">J},
        'home page linked'
    );
    like(
        $page,
        qr{<p>Line one<br>\nline two</p>\n<p>New paragraph</p>},
        'lines and paragraphs kept'
    );
    unlike( $page, qr/jorg\@visitor/, 'the e-mail address is never shown' );
    my @mails = $bench->mails;
    is( scalar @mails, 2, 'one mail per entry' );
    my $mail = $mails[1];
    is( $mail->header('To'), 'webmaster@hillfarm.example', 'to the admin only' );
    is( $mail->header('Subject'),
        "New guestbook entry from J\x{f6}rg",
        'subject names the visitor'
    );
    is( $mail->header('Reply-To'), 'jorg@visitor.example', 'reply goes to the visitor' );
    is_deeply(
        [ $mail->argv ],
        [ '-t', '-oi', '-f', 'webmaster@hillfarm.example' ],
        'sendmail arguments'
    );
    like( $mail->body, qr/Line one\nline two/, 'the comment in the body' );
};

subtest 'each validation message, with the input kept' => sub {
    my @cases = (
        [ 'no name', { name => '  ' }, 'Please enter your name.' ],
        [   'name of two lines',
            { name => "Ann\r\nBcc: x\@evil.example" },
            'Your name must be on a single line.'
        ],
        [ 'name too long', { name => 'n' x 81 }, 'Your name is too long (at most 80 characters).' ],
        [ 'bad e-mail', { email => 'not-an-address' }, 'Your e-mail address does not look right.' ],
        [   'e-mail of two lines',
            { email => "a\@b.example\nBcc: x\@evil.example" },
            'Your e-mail address must be on a single line.'
        ],
        [   'script home page',
            { homepage => 'javascript:alert(1)' },
            'Your home page must be a web address'
        ],
        [   'quote in home page',
            { homepage => 'https://x.example/"onclick="x' },
            'Your home page must be a web address'
        ],
        [   'home page of two lines',
            { homepage => "https://x.example/\r\nX: y" },
            'Your home page address must be on a single line.'
        ],
        [   'home page too long',
            { homepage => 'https://x.example/' . 'p' x 200 },
            'Your home page address is too long (at most 200 characters).'
        ],
        [ 'no comment', { comment => "\n \n" }, 'Please write a comment.' ],
        [   'comment too long',
            { comment => 'c' x 2001 },
            'Your comment is too long (at most 2000 characters).'
        ],
        [   'control character',
            { comment => "bell\x07" },
            'Your comment contains control characters.'
        ],
    );
    $bench->clear_mails;
    my $before = stored_names('guestbook');
    for my $c (@cases) {
        my ( $label, $fields, $message ) = @{$c};
        my $res = sign( $url, comment => 'Kept <comment>', %{$fields} );
        like( $res->{content}, qr/\Q$message\E/, $label );
    }
    my $res = sign( $url, name => '<b>Bold</b>', email => 'bad' );
    like( $res->{content}, qr/value="&lt;b&gt;Bold&lt;\/b&gt;"/,   'the input comes back escaped' );
    like( $res->{content}, qr/Kept &lt;comment&gt;|Lovely farm\./, 'the comment too' );
    is_deeply( stored_names('guestbook'), $before, 'nothing was stored' );
    is( scalar( () = $bench->mails ), 0, 'and nothing mailed' );
};

subtest 'markup in every field comes back escaped' => sub {
    my $evil = '<script>alert(1)</script><img src=x onerror=alert(2)>';
    sign(
        $url,
        name    => $evil,
        comment => "$evil\n&amp; \"quoted\" 'single'",
        email   => 'e@x.example'
    );
    my $page = $bench->get($url)->{content};
    unlike( $page, qr/<script>|<img src=x/, 'no markup of the visitor reaches the page' );
    like(
        $page,
        qr/&lt;script&gt;alert\(1\)&lt;\/script&gt;&lt;img src=x onerror=alert\(2\)&gt;/,
        'it shows as text'
    );
    like( $page, qr/&amp;amp; &quot;quoted&quot; &#39;single&#39;/, 'entities and quotes too' );
};

subtest 'requests the form parser refuses' => sub {
    my @cases = (
        [ 'oversize body',   "action=sign&comment=" . ( 'x' x 40_000 ), 413 ],
        [ 'too many fields', join( '&', map {"f$_=1"} 1 .. 50 ),        400 ],
        [ 'bad UTF-8',       "action=sign&name=%C3%28&comment=x",       400 ],
        [ 'NUL',             "action=sign&name=a%00b&comment=x",        400 ],
        [ 'unknown action',  "action=explode",                          400 ],
    );
    my $before = stored_names('guestbook');
    for my $c (@cases) {
        my ( $label, $body, $status ) = @{$c};
        my $res = $bench->post_raw( $url, $body );
        is( $res->{status}, $status, $label );
        unlike( $res->{content}, qr/\bat \S+ line \d+/, "$label: no internals shown" );
    }
    is( $bench->post_raw( $url, 'action=sign', 'text/plain' )->{status}, 400,
        'wrong content type' );
    is_deeply( stored_names('guestbook'), $before, 'nothing stored' );
};

subtest 'rate limit per visitor' => sub {
    my $limited = $bench->install(
        'guestbook',
        as       => 'limited',
        settings => { FormMinSeconds => 0, MaxEntriesPerClient => 2 }
    );
    is( sign($limited)->{status}, 200, 'first' ) for 1 .. 2;
    my $res = sign($limited);
    is( $res->{status}, 429, 'third refused' );
    like( $res->{content}, qr/several times in a short time/, 'with the message of the settings' );
    is( scalar @{ stored_names('limited') }, 2, 'two stored' );
    is( sign( $limited, name => q{} )->{status}, 200,
        'a form with errors still gets its messages' );
};

subtest 'pages of entries' => sub {
    my $paged = $bench->install(
        'guestbook',
        as       => 'paged',
        settings => { %quick, EntriesPerPage => 2 }
    );
    sign( $paged, name => "Visitor $_" ) for 1 .. 5;
    my $first = $bench->get($paged)->{content};
    like( $first, qr/Visitor 5.*Visitor 4/s, 'newest two first' );
    unlike( $first, qr/Visitor 3/, 'and no more' );
    like( $first, qr/Page 1 of 3/, 'page count' );
    my ($older) = $first =~ /<a rel="next" href="([^"]+)">Older entries/;
    ok( $older, 'a link to older entries' );
    my $last = $bench->get( PQBench::html_unescape( $older =~ s/page=2/page=3/r ) )->{content};
    like( $last, qr/Visitor 1/, 'the oldest on the last page' );
    unlike( $last, qr/Older entries/, 'which has no older link' );
    like(
        $bench->get("$paged?page=99")->{content},
        qr/Page 3 of 3/,
        'a page past the end shows the last'
    );
};

subtest 'notification switch and a failing sendmail' => sub {
    my $quiet
        = $bench->install( 'guestbook', as => 'quiet', settings => { %quick, NotifyAdmin => 0 } );
    $bench->clear_mails;
    like( sign($quiet)->{content}, qr/Thank you/, 'signed' );
    is( scalar( () = $bench->mails ), 0, 'no mail with the switch off' );

    $bench->sendmail_fails(1);
    my $res = sign( $url, name => 'Mailless' );
    $bench->sendmail_fails(0);
    like( $res->{content},              qr/Thank you/,             'the visitor is thanked' );
    like( $bench->get($url)->{content}, qr/Mailless/,              'because the entry is saved' );
    like( $bench->error_log,            qr/notification not sent/, 'the failed mail is logged' );
};

# --- admin ----------------------------------------------------------------

sub post_with_cookie {
    my ( $to, $cookie, $fields ) = @_;
    return $bench->post_form( $to, $fields,
        { headers => { $cookie ? ( Cookie => $cookie ) : () } } );
}

sub log_in {
    my ( $to, $password ) = @_;
    return PQBench::cookie_of(
        post_with_cookie( $to, undef, { action => 'login', password => $password } ) );
}

# The admin view: (html, { entry name => { id, action => token } }, footer tokens).
sub admin_view {
    my ( $to, $cookie, $query ) = @_;
    my $html = $bench->get( "$to?admin=1" . ( $query || q{} ), Cookie => $cookie )->{content};
    my %entry;
    for my $article ( $html =~ /(<article class="pq-entry">.*?<\/article>)/gs ) {
        my ($name) = $article =~ /<h2>(?:<a [^>]*>)?([^<]+)</;
        for my $form ( $article =~ /(<form .*?<\/form>)/gs ) {
            my ($action) = $form =~ /name="action" value="([^"]+)"/;
            my ($id)     = $form =~ /name="id" value="([^"]+)"/;
            $entry{ PQBench::html_unescape($name) }{id} = $id;
            $entry{ PQBench::html_unescape($name) }{$action}
                = PQBench::form_value( $form, 'pq_admin' );
        }
    }
    my %footer;
    for my $form ( $html
        =~ /(<form [^>]*>(?:(?!<\/form>).)*name="action" value="(?:logout|password|moderation)".*?<\/form>)/gs
        )
    {
        my ($action) = $form =~ /name="action" value="([^"]+)"/;
        $footer{$action} = PQBench::form_value( $form, 'pq_admin' );
    }
    return ( $html, \%entry, \%footer );
}

subtest 'the first admin password is chosen in the browser, behind the one-time code' => sub {
    my $fresh = $bench->install( 'guestbook', as => 'fresh', settings => \%quick );
    my $res   = $bench->get("$fresh?admin=1");
    is( $res->{status}, 200, 'the admin page of a new install' );
    like( $res->{content}, qr/No admin password has been chosen yet/, 'asks for a password' );
    like( $res->{content}, qr/name="code"/,                           'and the one-time code' );
    my ($file) = glob $bench->data_dir('fresh') . '/admin-setup-*.txt';
    ok( $file, 'the code is written into the data folder' );
    is( sprintf( '%o', ( stat $file )[2] & oct 777 ), '600', 'for the owner alone' );
    my ($name) = $file =~ m{([^/]+)\z};
    unlike( $res->{content}, qr/\Q$name\E/, 'the page does not name the file' );
    ( my $code = PQBench::slurp($file) ) =~ s/\s+//g;
    is( $bench->get("$fresh?admin=1")->{content} =~ /name="code"/
            && PQBench::slurp($file) =~ /\Q$code\E/,
        1,
        'the same code on the next visit'
    );

    my @refused = (
        [   'wrong code',
            { code => 'AAAA-BBBB-CCCC', password => 'long enough pw', again => 'long enough pw' },
            403, 'one-time code is not right'
        ],
        [   'too short', { code => $code, password => 'short', again => 'short' },
            200, 'at least 10 characters'
        ],
        [   'two different',
            { code => $code, password => 'long enough pw', again => 'long enough px' },
            200, 'the same both times'
        ],
        [   'too long', { code => $code, password => 'p' x 129, again => 'p' x 129 },
            200, 'at most 128 characters'
        ],
    );

    for my $c (@refused) {
        my ( $label, $fields, $status, $message ) = @{$c};
        $res = post_with_cookie( $fresh, undef, { action => 'setup', %{$fields} } );
        is( $res->{status}, $status, "$label: status" );
        like( $res->{content}, qr/\Q$message\E/, "$label: says why" );
    }
    ok( !-e $bench->data_dir('fresh') . '/admin-password', 'no password stored by them' );

    ( my $lower = lc $code ) =~ s/-/ /g;
    $res = post_with_cookie(
        $fresh, undef,
        {   action   => 'setup',
            code     => $lower,
            password => 'correct horse battery',
            again    => 'correct horse battery'
        }
    );
    is( $res->{status}, 303, 'the right code (typed loosely) and a good password' );
    my $cookie = PQBench::cookie_of($res);
    like( $res->{headers}{'set-cookie'}, qr/HttpOnly; SameSite=Strict/, 'log the owner in' );
    ok( !-e $file, 'the code is used up' );
    my $stored = PQBench::slurp( $bench->data_dir('fresh') . '/admin-password' );
    like( $stored, qr/\A\$(?:y|6|pbkdf2)\$/, 'the hash is in the data folder' );
    unlike(
        PQBench::slurp( $bench->script_path('fresh') ) . $stored,
        qr/correct horse/,
        'the password itself nowhere'
    );
    like(
        ( admin_view( $fresh, $cookie ) )[0],
        qr/See the guestbook as visitors do/,
        'the admin view'
    );

    $res = post_with_cookie(
        $fresh, undef,
        {   action   => 'setup',
            code     => $code,
            password => 'a stranger wins',
            again    => 'a stranger wins'
        }
    );
    is( $res->{status}, 403, 'once set, the setup form takes nothing' );
    is( PQBench::slurp( $bench->data_dir('fresh') . '/admin-password' ),
        $stored, 'the password unchanged' );
};

subtest 'an owner whose FTP cannot open the data folder uploads a file beside the script' => sub {
    my $ftp    = $bench->install( 'guestbook', as => 'ftp', settings => \%quick );
    my $page   = $bench->get("$ftp?admin=1")->{content};
    my ($name) = $page =~ /named <code>(perl-qorver-owner-[0-9a-f]{16}\.txt)<\/code>/;
    ok( $name, 'the setup page names the file to upload' );
    my %setup = (
        action   => 'setup',
        code     => q{},
        password => 'long enough pw',
        again    => 'long enough pw'
    );
    my $res = post_with_cookie( $ftp, undef, \%setup );
    is( $res->{status}, 403, 'without the file and without the code: refused' );
    like( $res->{content}, qr/upload the file named below first/, 'and told what to do' );
    my $proof = $bench->docroot . "/cgi-bin/ftp/$name";
    PQBench::write_file( $proof, q{} );
    $res = post_with_cookie( $ftp, undef, \%setup );
    is( $res->{status}, 303, 'with the file there: the password is chosen' );
    ok( !-e $proof,                       'and the file is removed again' );
    ok( log_in( $ftp, 'long enough pw' ), 'the password works' );
};

subtest 'admin: log in, hide, show, delete after asking, log out, new password' => sub {
    my $admin = $bench->install( 'guestbook', as => 'admin', settings => \%quick );
    sign( $admin, name => 'Keep', email   => 'keep@visitor.example' );
    sign( $admin, name => 'Spam', comment => 'buy things' );
    is( $bench->choose_admin_password( 'admin', 'correct horse battery' )->{status},
        303, 'password chosen' );

    like( $bench->get("$admin?admin=1")->{content}, qr/name="password"/, 'the login form' );
    my $res = post_with_cookie( $admin, undef, { action => 'login', password => 'wrong' } );
    is( $res->{status}, 403, 'wrong password refused' );
    like( $res->{content}, qr/That password is not right/, 'with its message' );
    my $cookie = log_in( $admin, 'correct horse battery' );
    ok( $cookie, 'logged in' );

    my ( $view, $entry ) = admin_view( $admin, $cookie );
    like( $view, qr/keep\@visitor\.example/, 'the admin sees the e-mail address' );
    ok( $entry->{Spam}{hide} && $entry->{Keep}{delete}, 'both entries listed with their controls' );

    $res = post_with_cookie( $admin, $cookie,
        { action => 'hide', id => $entry->{Spam}{id}, pq_admin => $entry->{Spam}{hide} } );
    is( $res->{status}, 303, 'hidden' );
    my $public = $bench->get($admin)->{content};
    unlike( $public, qr/Spam/, 'a hidden entry is not shown' );
    like( $public, qr/One entry so far/, 'nor counted' );
    ( $view, $entry ) = admin_view( $admin, $cookie );
    like( $view, qr/The entry by Spam is hidden now\./, 'the admin is told what was done' );
    like( $view, qr/<strong>Hidden\.<\/strong>/,        'and still sees it, marked' );
    post_with_cookie( $admin, $cookie,
        { action => 'show', id => $entry->{Spam}{id}, pq_admin => $entry->{Spam}{show} } );
    like( $bench->get($admin)->{content}, qr/Spam/, 'shown again' );

    ( $view, $entry ) = admin_view( $admin, $cookie );
    $res = post_with_cookie( $admin, $cookie,
        { action => 'delete', id => $entry->{Spam}{id}, pq_admin => $entry->{Spam}{delete} } );
    is( $res->{status}, 200, 'Delete asks first' );
    like(
        $res->{content},
        qr/Delete this entry for good\?.*buy things.*Yes, delete it.*No, keep it/s,
        'showing the entry'
    );
    is_deeply( stored_names('admin'), [ 'Keep', 'Spam' ], 'nothing deleted yet' );
    my $confirm = PQBench::form_value( $res->{content}, 'pq_admin' );
    $res = post_with_cookie( $admin, $cookie,
        { action => 'delete', id => $entry->{Spam}{id}, confirm => 'yes', pq_admin => $confirm } );
    is( $res->{status}, 303, 'confirmed' );
    is_deeply( stored_names('admin'), ['Keep'], 'deleted from the file' );
    like( ( admin_view( $admin, $cookie ) )[0], qr/The entry by Spam was deleted\./,
        'and said so' );

    my @refused = (
        [ 'no cookie',             undef,                                $entry->{Keep}{delete} ],
        [ 'forged cookie',         'pq_guestbook_admin=' . ( 'a' x 64 ), $entry->{Keep}{delete} ],
        [ 'no admin token',        $cookie,                              q{} ],
        [ 'token of another form', $cookie,                              $bench->token_of($admin) ],
        [ 'token of another entry', $cookie,                             $entry->{Spam}{delete} ],
    );
    for my $c (@refused) {
        my ( $label, $jar, $tok ) = @{$c};
        $res = post_with_cookie( $admin, $jar,
            { action => 'delete', id => $entry->{Keep}{id}, confirm => 'yes', pq_admin => $tok } );
        is( $res->{status}, 403, "$label: refused" );
    }
    is_deeply( stored_names('admin'), ['Keep'], 'nothing was deleted by them' );
    like(
        $bench->get( "$admin?admin=1", Cookie => 'pq_guestbook_admin=' . ( 'a' x 64 ) )->{content},
        qr/name="password"/,
        'a forged cookie only gets the login form'
    );

    my ( undef, undef, $footer ) = admin_view( $admin, $cookie );
    $res = post_with_cookie(
        $admin, $cookie,
        {   action   => 'password',
            current  => 'correct horse battery',
            password => 'another long password',
            again    => 'another long password',
            pq_admin => $footer->{password}
        }
    );
    is( $res->{status}, 303, 'a new password' );
    my $new_cookie = PQBench::cookie_of($res);
    like( $bench->get( "$admin?admin=1", Cookie => $cookie )->{content},
        qr/name="password"/, 'ends the old sessions' );
    like(
        ( admin_view( $admin, $new_cookie ) )[0],
        qr/The new password is set/,
        'but not the new one'
    );
    is( log_in( $admin, 'correct horse battery' ), undef, 'the old password is refused' );

    ( undef, undef, $footer ) = admin_view( $admin, $new_cookie );
    $res = post_with_cookie( $admin, $new_cookie,
        { action => 'logout', pq_admin => $footer->{logout} } );
    like( $res->{headers}{'set-cookie'}, qr/Max-Age=0/, 'logging out clears the cookie' );
    like( $bench->get( "$admin?admin=1", Cookie => $new_cookie )->{content},
        qr/name="password"/, 'and ends the session on the server' );
};

subtest 'moderation: held entries wait for Approve, with a link in the mail' => sub {
    my $held = $bench->install( 'guestbook', as => 'held', settings => \%quick );
    $bench->choose_admin_password( 'held', 'correct horse battery' );
    my $cookie = log_in( $held, 'correct horse battery' );
    my ( $view, undef, $footer ) = admin_view( $held, $cookie );
    like( $view, qr/New entries are shown at once/, 'off at first' );
    my $res = post_with_cookie( $held, $cookie,
        { action => 'moderation', hold => 1, pq_admin => $footer->{moderation} } );
    is( $res->{status}, 303, 'switched on in the browser' );
    like(
        ( admin_view( $held, $cookie ) )[0],
        qr/New entries wait for your approval/,
        'and shown so'
    );

    $bench->clear_mails;
    like(
        sign( $held, name => 'Waiting', comment => 'first' )->{content},
        qr/will appear once the site owner has approved it/,
        'the visitor is told it waits'
    );
    my $public = $bench->get($held)->{content};
    unlike( $public, qr/Waiting/, 'not shown yet' );
    like( $public, qr/No entries so far/, 'nor counted' );
    my ($mail) = $bench->mails;
    my ($link) = $mail->body =~ /approval\. Approve or delete it here: (\S+)/;
    like( $link, qr/\?admin=1&entry=[0-9a-f-]+\z/, 'the mail links to the entry' );
    my $login = $bench->get($link)->{content};
    like( $login, qr/name="password"/, 'which asks a stranger to log in' );
    my $back      = PQBench::form_value( $login, 'back' );
    my $res_login = post_with_cookie( $held, undef,
        { action => 'login', password => 'correct horse battery', back => $back } );
    is( $res_login->{headers}{location}, $link, 'and after the log-in goes on to that entry' );
    my $page = $bench->get( $link, Cookie => $cookie )->{content};
    like( $page, qr/<strong>Waiting for approval\.<\/strong>/, 'and shows the owner that entry' );
    my ( undef, $entry ) = admin_view( $held, $cookie, $link =~ /(&entry=.*)\z/ );
    ok( $entry->{Waiting}{approve} && $entry->{Waiting}{hide} && $entry->{Waiting}{delete},
        'Approve beside Hide and Delete' );
    $res = post_with_cookie(
        $held, $cookie,
        {   action   => 'approve',
            id       => $entry->{Waiting}{id},
            pq_admin => $entry->{Waiting}{approve}
        }
    );
    is( $res->{status}, 303, 'approved' );
    like( $bench->get($held)->{content}, qr/One entry so far.*Waiting/s, 'now it is shown' );
    like(
        ( admin_view( $held, $cookie ) )[0],
        qr/The entry by Waiting was approved/,
        'and said so'
    );
};

subtest 'admin logins are rate-limited' => sub {
    my $locked = $bench->install(
        'guestbook',
        as       => 'locked',
        settings => { %quick, MaxLoginsPerClient => 2 }
    );
    $bench->choose_admin_password( 'locked', 'a long enough password' );
    post_with_cookie( $locked, undef, { action => 'login', password => 'guess' } ) for 1 .. 2;
    my $res = post_with_cookie( $locked, undef,
        { action => 'login', password => 'a long enough password' } );
    is( $res->{status}, 429, 'the third try is refused, even with the right password' );
    like( $res->{content}, qr/Too many login attempts/, 'with the message of the settings' );
};

subtest 'a newly made script uploaded over a running one keeps everything' => sub {
    my $live = $bench->install( 'guestbook', as => 'live', settings => \%quick );
    sign( $live, name => "Old $_" ) for 1 .. 3;
    $bench->choose_admin_password( 'live', 'correct horse battery' );
    my $cookie = log_in( $live, 'correct horse battery' );
    my ( undef, $entry, $footer ) = admin_view( $live, $cookie );
    post_with_cookie( $live, $cookie,
        { action => 'hide', id => $entry->{'Old 2'}{id}, pq_admin => $entry->{'Old 2'}{hide} } );
    ( undef, undef, $footer ) = admin_view( $live, $cookie );
    post_with_cookie( $live, $cookie,
        { action => 'moderation', hold => 1, pq_admin => $footer->{moderation} } );

    # The owner changes a colour and makes the script again: a new file
    # with its settings section as made, copied over the old one.
    $bench->install(
        'guestbook',
        as       => 'live',
        set      => { BgColor => '#ffeedd' },
        on       => ['BgColor'],
        settings => \%quick
    );
    like( PQBench::slurp( $bench->script_path('live') ), qr/ffeedd/, 'the new script is in place' );
    my $public = $bench->get($live)->{content};
    like( $public, qr/Old 3.*Old 1/s, 'the entries are there' );
    unlike( $public, qr/Old 2/, 'the hidden one still hidden' );
    my ($view) = admin_view( $live, $cookie );
    like(
        $view,
        qr/New entries wait for your approval/,
        'the session and the moderation choice kept'
    );
    ok( log_in( $live, 'correct horse battery' ), 'and the password' );
    like(
        sign( $live, name => 'New' )->{content},
        qr/once the site owner has approved it/,
        'new entries still wait'
    );
};

subtest 'an install from before keeps its data beside the script' => sub {
    my $old  = $bench->install( 'guestbook', as => 'upgraded', settings => \%quick );
    my $dir  = $bench->docroot . '/cgi-bin/upgraded/guestbook-data';
    my $line = join( "\t",
        '1700000000-0123456789ab', 1_700_000_000, 'shown', 'From 1.0', q{}, q{},
        'Written by the old script' )
        . "\n";
    PQBench::write_file( "$dir/entries.txt", $line );
    is( $bench->data_dir('upgraded'), $dir, 'the bench looks there too' );
    ok( !-e "$dir/index.html", 'a folder from before has no index page' );
    like(
        $bench->get($old)->{content},
        qr/From 1\.0.*Written by the old script/s,
        'the old entry is shown'
    );
    like( sign( $old, name => 'After' )->{content}, qr/Thank you/, 'a new one is added' );
    ok( -e "$dir/index.html", 'now it has one, against listings of its files' );
    is_deeply( stored_names('upgraded'), [ 'From 1.0', 'After' ], 'to the same file' );
    my $check = $bench->check_page($old)->{content};
    like(
        $check,
        qr/which an earlier version made and which holds data.*perl-qorver-data/s,
        'the check page tells how to move it out'
    );
};

subtest 'the data folder is out of the web\'s reach; the check page knows the admin state' => sub {
    my $dir = $bench->data_dir('guestbook');
    like(
        $dir,
        qr{/perl-qorver-data/htdocs/cgi-bin/guestbook/guestbook-data\z},
        'beside the document root'
    );
    unlike( $dir, qr/\A\Q${\ $bench->docroot }\E/, 'not under it' );
    is( sprintf( '%o', ( stat $dir )[2] & oct 777 ), '700', 'owner only' );
    my $check = $bench->check_page($url);
    is( $check->{status}, 200, 'the check page' );
    like(
        $check->{content},
        qr/outside the web site&#39;s folder/,
        'reports the folder out of reach'
    );
    like( $check->{content}, qr/No admin password has been chosen yet/, 'the admin state' );

    my $odd = $bench->install(
        'guestbook',
        as       => 'odd',
        settings => { MaxCommentLength => 20_000, EntriesPerPage => 0 }
    );
    my $page = $bench->check_page($odd)->{content};
    like(
        $page,
        qr/\$MaxCommentLength is 20000, but the script takes no field longer/,
        'a comment length the form reader would refuse'
    );
    like( $page, qr/\$EntriesPerPage must be a number of at least 1/, 'an empty page size' );
    like( $page, qr/2 things need your attention/,                    'both counted' );
};

subtest 'many visitors signing at once lose nothing' => sub {
    my $busy
        = $bench->install( 'guestbook', as => 'busy', settings => { %quick, NotifyAdmin => 0 } );
    $bench->get($busy);
    my ( $clients, $each ) = ( 8, 25 );
    my @results = $bench->parallel(
        $clients,
        sub {
            my ($client) = @_;
            my $ok = 0;
            for my $n ( 1 .. $each ) {
                my $res = $bench->post_form(
                    $busy,
                    {   action     => 'sign',
                        name       => "c$client-$n",
                        comment    => 'x' x 500,
                        pq_website => q{}
                    }
                );
                $ok++ if $res->{status} == 200 && $res->{content} =~ /Thank you/;
            }
            return $ok;
        }
    );
    is_deeply( \@results, [ ($each) x $clients ], 'every signing was thanked' );
    my $names = stored_names('busy');
    is( scalar @{$names}, $clients * $each, 'every entry is stored' );
    my %unique = map { $_ => 1 } @{$names};
    is( scalar keys %unique, $clients * $each, 'each exactly once' );
    my $bytes = do { local ( @ARGV, $/ ) = entries_file('busy'); <> };
    is( scalar( () = $bytes =~ /\n/g ), $clients * $each, 'and the file holds whole lines only' );
};

done_testing();

use strict;
use warnings;
use Digest::SHA qw(hmac_sha256_hex sha256_hex);

# The guestbook: the entries newest first in pages, the form to sign it,
# and the admin view (behind the password of the settings) that hides,
# shows and deletes entries.

my $GB_COOKIE = 'pq_guestbook_admin';

sub gb_entries_file {
    my ($dir) = @_;
    return "$dir/entries.txt";
}

sub gb_script_url {
    return pq_safe_url( $GuestbookUrl, q{} );
}

# The book shows a comment as paragraphs, so the first line's indentation
# goes too.
sub gb_read_input {
    my ($fields) = @_;
    my $in = pq_form_input( $fields, [qw(name email homepage)], ['comment'] );
    $in->{comment} =~ s/\A\s+//;
    return $in;
}

# Validation messages, in the order the fields appear.
sub gb_check {
    my ($in) = @_;
    my $homepage =
        pq_line_problem( $in->{homepage}, 'Your home page address', max => $MaxHomePageLength );
    $homepage = 'Your home page must be a web address starting with http:// or https://.'
        if $homepage eq q{}
        && $in->{homepage} ne q{}
        && ( $in->{homepage} !~ m{\Ahttps?://[^/?#\s]+}i
        || pq_safe_url( $in->{homepage}, q{} ) eq q{} );
    return grep { $_ ne q{} } (
        pq_name_problem( $in->{name}, $MaxNameLength ),
        pq_email_problem(
            $in->{email},
            'Your e-mail address',
            invalid =>
                'Your e-mail address does not look right. Please check it, or leave it empty.'
        ),
        $homepage,
        pq_text_problem(
            $in->{comment}, 'Your comment',
            required => 'Please write a comment.',
            max      => $MaxCommentLength
        ),
    );
}

sub gb_time_html {
    my ($time) = @_;
    my ( $sec, $min, $hour, $day, $mon, $year ) = gmtime $time;
    my $month = (qw(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec))[$mon];
    $year += 1900;
    my $stamp = sprintf '%04d-%02d-%02dT%02d:%02d:%02dZ', $year, $mon + 1, $day, $hour, $min, $sec;
    my $shown = sprintf '%02d %s %04d, %02d:%02d UTC',    $day,  $month, $year, $hour, $min;
    return qq{<time datetime="$stamp">$shown</time>};
}

sub gb_comment_html {
    my ($text) = @_;
    return join q{}, map {
              '<p>'
            . join( "<br>\n", map { pq_html($_) } split /\n/ )
            . "</p>\n"
        }
        grep { /\S/ } split /\n\s*\n/, $text;
}

sub gb_entry_html {
    my ( $entry, $extra ) = @_;
    my $name = pq_html( $entry->{name} );
    my $home = $entry->{homepage} ne q{} ? pq_safe_url( $entry->{homepage}, q{} ) : q{};
    $name = '<a href="' . pq_html($home) . "\" rel=\"nofollow ugc noopener noreferrer\">$name</a>"
        if $home ne q{};
    return
          "<article class=\"pq-entry\">\n<h2>$name</h2>\n<p class=\"pq-when\">"
        . gb_time_html( $entry->{time} )
        . "</p>\n"
        . gb_comment_html( $entry->{comment} )
        . ( defined $extra ? $extra : q{} )
        . "</article>\n";
}

sub gb_pages_nav {
    my ( $page, $pages, $query ) = @_;
    return q{} if $pages < 2;
    my $base = gb_script_url() . "?$query";
    my $html = "<nav class=\"pq-pages\" aria-label=\"Guestbook pages\"><p>\n";
    $html .=
          '<a rel="prev" href="'
        . pq_html( $base . 'page=' . ( $page - 1 ) )
        . "\">Newer entries</a>\n"
        if $page > 1;
    $html .= "Page $page of $pages\n";
    $html .=
          '<a rel="next" href="'
        . pq_html( $base . 'page=' . ( $page + 1 ) )
        . "\">Older entries</a>\n"
        if $page < $pages;
    return $html . "</p></nav>\n";
}

sub gb_sign_form {
    my ( $key, $in ) = @_;
    return
          '<form method="post" action="'
        . pq_html( gb_script_url() )
        . "\" accept-charset=\"UTF-8\" id=\"sign\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"sign\">\n"
        . pq_field_html(
        'Your name', 'text', 'name', $in->{name},
        required     => 1,
        maxlength    => $MaxNameLength,
        autocomplete => 'name'
        )
        . pq_field_html(
        'Your e-mail address (optional; never shown)', 'email', 'email', $in->{email},
        maxlength    => 254,
        autocomplete => 'email'
        )
        . pq_field_html(
        'Your home page (optional)', 'url', 'homepage', $in->{homepage},
        maxlength   => $MaxHomePageLength,
        placeholder => 'https://'
        )
        . pq_field_html(
        'Your comment', 'textarea', 'comment', $in->{comment},
        rows      => 6,
        required  => 1,
        maxlength => $MaxCommentLength
        )
        . pq_guard_fields( $key, 'guestbook' )
        . "<button type=\"submit\">Sign the guestbook</button>\n</form>\n";
}

sub gb_blank_input {
    return { name => q{}, email => q{}, homepage => q{}, comment => q{} };
}

sub gb_show_book {
    my ( $dir, $key, $page ) = @_;
    my @shown = grep { $_->{state} eq 'shown' } @{ gb_read_entries( gb_entries_file($dir) ) };
    my ( $list, $p, $pages ) = gb_page_of( \@shown, $page, $EntriesPerPage );
    my $count = @shown;
    my $body  = '<p>'
        . ( $count == 1 ? 'One entry' : ( $count ? $count : 'No' ) . ' entries' )
        . ' so far. <a href="#sign">Sign the guestbook</a></p>' . "\n";
    $body .= join q{}, map { gb_entry_html($_) } @{$list};
    $body .= gb_pages_nav( $p, $pages, q{} );
    $body .= "<h2>Sign the guestbook</h2>\n" . gb_sign_form( $key, gb_blank_input() );
    pq_show_page( title => 'Guestbook', body => $body );
    return;
}

sub gb_show_sign_form {
    my ( $key, $in, $refusal ) = @_;
    my $body = $refusal->{html} . gb_sign_form( $key, $in );
    pq_show_page( refusal => $refusal, title => 'Sign the guestbook', body => $body );
    return;
}

sub gb_mail_body {
    my ($in) = @_;
    return
          "Someone signed the guestbook at "
        . gb_script_url() . "\n\n"
        . "Name:      $in->{name}\n"
        . 'E-mail:    '
        . ( $in->{email} ne q{} ? $in->{email} : '(not given)' ) . "\n"
        . 'Home page: '
        . ( $in->{homepage} ne q{} ? $in->{homepage} : '(not given)' ) . "\n"
        . 'From:      '
        . pq_client_id() . "\n\n"
        . "$in->{comment}\n\n"
        . 'Hide or delete entries in the admin view: '
        . gb_script_url()
        . "?admin=1\n";
}

sub gb_sign {
    my ( $dir, $key, $fields ) = @_;
    my $in      = gb_read_input($fields);
    my $refusal = pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => 'guestbook',
        fields  => $fields,
        home    => $HomePageUrl,
        button  => 'Sign the guestbook',
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds,
        errors  => [ gb_check($in) ],
        global  => [ $MaxPostsGlobal, $GlobalWindowSeconds, $GlobalLimitMessage ],
        limits  => [
            {   name    => 'sign',
                id      => pq_client_net(),
                max     => $MaxEntriesPerClient,
                window  => $RateWindowSeconds,
                message => $RateLimitMessage,
            },
        ],
    );
    if ($refusal) {
        gb_show_sign_form( $key, $in, $refusal );
        return;
    }

    my $now = time;
    gb_add_entry( gb_entries_file($dir),
        { %{$in}, id => gb_new_id($now), time => $now, state => 'shown' } );
    if ($NotifyAdmin) {

        # The entry is saved whatever happens to the mail, so a mail failure
        # goes to the log and the visitor still gets the thank-you.
        my $sent = eval {
            pq_send_mail(
                sendmail  => $SendmailPath,
                from      => $AdminEmail,
                from_name => "$SiteName guestbook",
                to        => $AdminEmail,
                reply_to  => $in->{email},
                subject   => "New guestbook entry from $in->{name}",
                body      => gb_mail_body($in),
            );
        };
        if ( !$sent ) {
            my $err = $@;
            pq_log( 'notification not sent: ' . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) );
        }
    }
    pq_show_thanks( "Thank you for signing the guestbook, $in->{name}.",
        gb_script_url(), 'Back to the guestbook' );
    return;
}

# The admin session: a cookie "<expiry>.<mac>" signed with the server key
# and bound to the current password hash, so setting a new password ends
# every session, and to the session secret in the data folder, which
# logging out replaces, so a copied cookie is worthless after a logout.
sub gb_session_file {
    my ($dir) = @_;
    return "$dir/admin-session";
}

sub gb_session_secret {
    my ($dir) = @_;
    my $secret = pq_read_file( gb_session_file($dir) );
    return $secret if $secret =~ /\A[0-9a-f]{32}\z/;
    return pq_rewrite_file(
        gb_session_file($dir),
        sub {
            my ($current) = @_;
            return $current if $current =~ /\A[0-9a-f]{32}\z/;
            return unpack 'H*', pq_random_bytes(16);
        }
    );
}

sub gb_end_sessions {
    my ($dir) = @_;
    pq_rewrite_file( gb_session_file($dir), sub { return unpack 'H*', pq_random_bytes(16) } );
    return;
}

sub gb_session_mac {
    my ( $key, $expiry, $secret ) = @_;
    return hmac_sha256_hex( "guestbook-admin|$expiry|$secret|" . sha256_hex($AdminPasswordHash),
        $key );
}

sub gb_admin_logged_in {
    my ( $dir, $key ) = @_;
    return 0 if $AdminPasswordHash eq q{};
    my $cookies = defined $ENV{HTTP_COOKIE} ? $ENV{HTTP_COOKIE} : q{};
    my ($value) = $cookies =~ /(?:\A|;\s*)\Q$GB_COOKIE\E=([0-9]{1,12}\.[0-9a-f]{64})(?:;|\s|\z)/;
    return 0 if !defined $value;
    my ( $expiry, $mac ) = split /\./, $value;
    return 0 if $expiry < time;
    my $secret = pq_read_file( gb_session_file($dir) );
    return 0 if $secret !~ /\A[0-9a-f]{32}\z/;
    return pq_equal( $mac, gb_session_mac( $key, $expiry, $secret ) );
}

sub gb_cookie {
    my ( $value, $max_age ) = @_;
    my $path =
        defined $ENV{SCRIPT_NAME} && $ENV{SCRIPT_NAME} =~ m{\A/[A-Za-z0-9._~/-]*\z}
        ? $ENV{SCRIPT_NAME}
        : q{/};
    my $secure = defined $ENV{HTTPS} && $ENV{HTTPS} =~ /\A(?:on|1)\z/i ? '; Secure' : q{};
    return "$GB_COOKIE=$value; Max-Age=$max_age; Path=$path; HttpOnly; SameSite=Strict$secure";
}

sub gb_redirect {
    my ( $query, %headers ) = @_;
    my $url = gb_script_url() . $query;
    pq_respond(
        303,
        pq_page(
            title => 'Moved',
            body  => '<p><a href="' . pq_html($url) . "\">Continue</a></p>\n"
        ),
        Location => $url,
        %headers
    );
    return;
}

sub gb_admin_off {
    pq_fail(
        403,
        'The guestbook admin is switched off until its password is set. '
            . 'The read-me that came with the script explains how.',
        'admin password hash is empty'
    );
    return;
}

sub gb_login_form {
    my ( $status, @notes ) = @_;
    my $body = q{};
    $body .= '<p class="pq-errors" role="alert">' . pq_html($_) . "</p>\n" for @notes;
    $body .=
          '<form method="post" action="'
        . pq_html( gb_script_url() )
        . "\" accept-charset=\"UTF-8\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"login\">\n"
        . pq_field_html(
        'Admin password', 'password', 'password', undef,
        required     => 1,
        autocomplete => 'current-password'
        ) . "<button type=\"submit\">Log in</button>\n</form>\n";
    pq_show_page( status => $status, title => 'Guestbook admin', body => $body );
    return;
}

sub gb_admin_button {
    my ( $token, $action, $label, $entry, $page ) = @_;
    return
          '<form class="pq-admin" method="post" action="'
        . pq_html( gb_script_url() ) . "\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"$action\">\n"
        . '<input type="hidden" name="id" value="'
        . pq_html( $entry->{id} ) . "\">\n"
        . "<input type=\"hidden\" name=\"page\" value=\"$page\">\n"
        . '<input type="hidden" name="pq_admin" value="'
        . pq_html($token) . "\">\n"
        . "<button type=\"submit\">$label</button>\n</form>\n";
}

sub gb_show_admin {
    my ( $dir, $key, $page ) = @_;
    my $entries = gb_read_entries( gb_entries_file($dir) );
    my ( $list, $p, $pages ) = gb_page_of( $entries, $page, $EntriesPerPage );
    my $token  = pq_make_token( $key, 'guestbook-admin' );
    my $hidden = grep { $_->{state} eq 'hidden' } @{$entries};
    my $count  = @{$entries};
    my $body   = '<p>'
        . ( $count == 1 ? 'One entry'        : ( $count ? $count : 'No' ) . ' entries' )
        . ( $hidden     ? ", $hidden hidden" : q{} )
        . '. <a href="'
        . pq_html( gb_script_url() )
        . "\">See the guestbook as visitors do</a></p>\n";
    for my $entry ( @{$list} ) {
        my $extra =
              '<p class="pq-admin-info">'
            . ( $entry->{state} eq 'hidden' ? '<strong>Hidden.</strong> ' : q{} )
            . 'E-mail: '
            . ( $entry->{email} ne q{} ? pq_html( $entry->{email} ) : '(none)' )
            . (
            $entry->{homepage} ne q{}
            ? '<br>Home page: ' . pq_html( $entry->{homepage} )
            : q{}
            )
            . "</p>\n"
            . gb_admin_button( $token,
            $entry->{state} eq 'hidden' ? ( 'show', 'Show' ) : ( 'hide', 'Hide' ),
            $entry, $p )
            . gb_admin_button( $token, 'delete', 'Delete', $entry, $p );
        $body .= gb_entry_html( $entry, $extra );
    }
    $body .= gb_pages_nav( $p, $pages, 'admin=1&' );
    $body .=
          '<form class="pq-quiet" method="post" action="'
        . pq_html( gb_script_url() ) . "\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"logout\">\n"
        . "<button type=\"submit\">Log out</button>\n</form>\n";
    pq_show_page( title => 'Guestbook admin', body => $body );
    return;
}

sub gb_login {
    my ( $dir, $key, $fields ) = @_;
    gb_admin_off() if $AdminPasswordHash eq q{};
    pq_enforce_limits(
        $dir,
        {   name    => 'login',
            id      => pq_client_net(),
            max     => $MaxLoginsPerClient,
            window  => $RateWindowSeconds,
            message => $LoginLimitMessage,
        }
    );
    my $password = defined $fields->{password} ? $fields->{password} : q{};
    if ( !pq_check_password( $password, $AdminPasswordHash ) ) {
        pq_log('admin login refused: wrong password');
        gb_login_form( 403, 'That password is not right.' );
        return;
    }
    my $minutes = $AdminSessionMinutes > 0 ? $AdminSessionMinutes : 30;
    my $expiry  = time + 60 * $minutes;
    gb_redirect(
        '?admin=1',
        'Set-Cookie' => gb_cookie(
            "$expiry." . gb_session_mac( $key, $expiry, gb_session_secret($dir) ),
            60 * $minutes
        )
    );
    return;
}

sub gb_admin_change {
    my ( $dir, $key, $fields, $action ) = @_;
    gb_admin_off() if $AdminPasswordHash eq q{};
    pq_fail( 403, 'Your admin login has ended. Please log in again.', 'no admin session' )
        if !gb_admin_logged_in( $dir, $key );
    my $problem = pq_check_token(
        $key, 'guestbook-admin', $fields->{pq_admin},
        min_age => 0,
        max_age => 60 * ( $AdminSessionMinutes > 0 ? $AdminSessionMinutes : 30 )
    );
    pq_fail(
        403,
        'This admin form is out of date. Please reload the admin page and try again.',
        "admin token $problem"
    ) if $problem ne q{};
    my $id = defined $fields->{id} ? $fields->{id} : q{};
    pq_fail( 400, 'No entry was chosen.', 'bad entry id' ) if $id !~ /\A[0-9a-f-]{1,40}\z/;
    gb_change_entry( gb_entries_file($dir), $id, $action )
        or pq_fail( 404, 'That entry does not exist any more.', "no entry $id" );
    my $page = defined $fields->{page} && $fields->{page} =~ /\A[0-9]{1,6}\z/ ? $fields->{page} : 1;
    gb_redirect("?admin=1&page=$page");
    return;
}

sub gb_main {
    my $method = pq_method();
    my $dir    = pq_data_dir($DataDir);
    my $key    = pq_server_key($dir);
    my $fields = pq_read_form(
        max_body         => 32_768,
        max_fields       => 12,
        max_field_length => 10_000,
        read_seconds     => $FormReadSeconds
    );
    my $page = defined $fields->{page} && $fields->{page} =~ /\A[0-9]{1,6}\z/ ? $fields->{page} : 1;
    if ( $method ne 'POST' ) {
        if ( exists $fields->{admin} ) {
            gb_admin_off() if $AdminPasswordHash eq q{};
            if ( gb_admin_logged_in( $dir, $key ) ) { gb_show_admin( $dir, $key, $page ) }
            else                                    { gb_login_form(200) }
            return;
        }
        gb_show_book( $dir, $key, $page );
        return;
    }
    my $action = defined $fields->{action} ? $fields->{action} : q{};
    if    ( $action eq 'sign' )  { gb_sign( $dir, $key, $fields ) }
    elsif ( $action eq 'login' ) { gb_login( $dir, $key, $fields ) }
    elsif ( $action eq 'logout' ) {

        # Only a logged-in admin ends the sessions: anyone may post this.
        gb_end_sessions($dir) if gb_admin_logged_in( $dir, $key );
        gb_redirect( q{}, 'Set-Cookie' => gb_cookie( 'deleted', 0 ) );
    }
    elsif ( $action =~ /\A(?:hide|show|delete)\z/ ) {
        gb_admin_change( $dir, $key, $fields, $action );
    }
    else {
        pq_fail( 400, 'The form was not sent in the expected format.', "unknown action '$action'" );
    }
    return;
}

pq_cli_password_mode('AdminPasswordHash');
pq_run( \&gb_main );

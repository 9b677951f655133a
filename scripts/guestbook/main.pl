use strict;
use warnings;

# The guestbook: the entries newest first in pages, the form to sign it,
# and the admin view (behind the password the owner chose in the browser)
# that approves, hides, shows and deletes entries.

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
    my $homepage
        = pq_line_problem( $in->{homepage}, 'Your home page address', max => $MaxHomePageLength );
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
        grep {/\S/} split /\n\s*\n/, $text;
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
    $html
        .= '<a rel="prev" href="'
        . pq_html( $base . 'page=' . ( $page - 1 ) )
        . "\">Newer entries</a>\n"
        if $page > 1;
    $html .= "Page $page of $pages\n";
    $html
        .= '<a rel="next" href="'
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
    my ( $list, $p, $pages, $count )
        = gb_page_in_state( gb_entries_file($dir), 'shown', $page, $EntriesPerPage );
    my $body
        = '<p>'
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
    my ( $in, $id, $held ) = @_;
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
        . (
        $held
        ? 'The entry waits for your approval. Approve or delete it here: '
        : 'It is shown now. Hide or delete it here: '
        )
        . gb_script_url()
        . "?admin=1&entry=$id\n";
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

    my $now  = time;
    my $id   = gb_new_id($now);
    my $held = pq_admin_setting( $dir, 'hold_new_entries', 0 ) ? 1 : 0;
    gb_add_entry(
        gb_entries_file($dir),
        { %{$in}, id => $id, time => $now, state => $held ? 'pending' : 'shown' },
        'Sorry, your entry could not be saved just now, so nothing was stored. '
            . 'Please try again in a little while.'
    );
    if ($NotifyAdmin) {

        # The entry is saved whatever happens to the mail, so a mail failure
        # goes to the log and the visitor still gets the thank-you.
        my $to   = pq_recipients( 'Admin Email', $AdminEmail );
        my $sent = eval {
            pq_send_mail(
                sendmail  => $SendmailPath,
                from      => $to->[0] || $AdminEmail,
                from_name => "$SiteName guestbook",
                to        => $to,
                reply_to  => $in->{email},
                subject   => "New guestbook entry from $in->{name}",
                body      => gb_mail_body( $in, $id, $held ),
            );
        };
        if ( !$sent ) {
            my $err = $@;
            pq_log( 'notification not sent: ' . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) );
        }
    }
    pq_show_thanks(
        "Thank you for signing the guestbook, $in->{name}."
            . ( $held ? ' Your entry will appear once the site owner has approved it.' : q{} ),
        gb_script_url(),
        'Back to the guestbook'
    );
    return;
}

# --- the admin view ---------------------------------------------------------

my %GB_STATE_LABEL = (
    pending => '<strong>Waiting for approval.</strong> ',
    hidden  => '<strong>Hidden.</strong> ',
    shown   => q{},
);

# The buttons beside one entry: what can be done to it in its state.
sub gb_entry_buttons {
    my ( $session, $entry, $page ) = @_;
    my %hidden = ( page => $page );
    my @buttons
        = $entry->{state} eq 'pending' ? ( [ 'approve', 'Approve' ], [ 'hide', 'Hide' ] )
        : $entry->{state} eq 'hidden'  ? ( [ 'show', 'Show' ] )
        :                                ( [ 'hide', 'Hide' ] );
    return join q{}, map {
        pq_admin_button( $session, gb_script_url(), $_->[0], $entry->{id}, $_->[1], \%hidden )
    } @buttons, [ 'delete', 'Delete' ];
}

sub gb_admin_entry_html {
    my ( $session, $entry, $page ) = @_;
    my $extra
        = '<p class="pq-admin-info">'
        . $GB_STATE_LABEL{ $entry->{state} }
        . 'E-mail: '
        . ( $entry->{email} ne q{}    ? pq_html( $entry->{email} ) : '(none)' )
        . ( $entry->{homepage} ne q{} ? '<br>Home page: ' . pq_html( $entry->{homepage} ) : q{} )
        . "</p>\n"
        . gb_entry_buttons( $session, $entry, $page );
    return gb_entry_html( $entry, $extra );
}

sub gb_admin_note_html {
    my ($session) = @_;
    my $note = pq_admin_take_note($session);
    return $note eq q{} ? q{} : pq_notice_html($note);
}

sub gb_moderation_form {
    my ( $session, $dir ) = @_;
    my $held = pq_admin_setting( $dir, 'hold_new_entries', 0 ) ? 1 : 0;
    return '<p>'
        . (
        $held
        ? 'New entries wait for your approval before they are shown.'
        : 'New entries are shown at once.'
        )
        . "</p>\n"
        . pq_admin_button(
        $session, gb_script_url(), 'moderation', q{},
        $held ? 'Show new entries at once' : 'Hold new entries until I approve them',
        { hold => $held ? 0 : 1 }
        );
}

sub gb_show_admin {
    my ( $dir, $session, $fields ) = @_;
    my $file  = gb_entries_file($dir);
    my $page  = gb_page_param($fields);
    my $only  = defined $fields->{entry}                                ? $fields->{entry} : q{};
    my $view  = defined $fields->{view} && $fields->{view} eq 'waiting' ? 'waiting'        : 'all';
    my $count = gb_counts($file);
    my $total = $count->{shown} + $count->{pending} + $count->{hidden};
    my $body
        = gb_admin_note_html($session) . '<p>'
        . ( $total == 1       ? 'One entry' : ( $total ? $total : 'No' ) . ' entries' )
        . ( $count->{pending} ? ", $count->{pending} waiting for approval" : q{} )
        . ( $count->{hidden}  ? ", $count->{hidden} hidden"                : q{} )
        . '. <a href="'
        . pq_html( gb_script_url() )
        . "\">See the guestbook as visitors do</a></p>\n"
        . gb_moderation_form( $session, $dir );
    my $all = '<p><a href="' . pq_html( gb_script_url() . '?admin=1' ) . "\">All entries</a></p>\n";

    if ( $only ne q{} ) {
        my $entry = $only =~ /\A[0-9a-f-]{1,40}\z/ ? gb_find_entry( $file, $only ) : undef;
        $body
            .= $entry
            ? gb_admin_entry_html( $session, $entry, 1 )
            : "<p>That entry does not exist any more.</p>\n";
        $body .= $all;
    }
    else {
        my $waiting = $view eq 'waiting';
        $body
            .= $waiting         ? $all
            : $count->{pending} ? '<p><a href="'
            . pq_html( gb_script_url() . '?admin=1&view=waiting' )
            . "\">Only the entries waiting for approval</a></p>\n"
            : q{};
        my ( $list, $p, $pages )
            = gb_page_in_state( $file, $waiting ? 'pending' : [qw(shown pending hidden)],
            $page, $EntriesPerPage );
        $body .= join q{}, map { gb_admin_entry_html( $session, $_, $p ) } @{$list};
        $body .= gb_pages_nav( $p, $pages, $waiting ? 'admin=1&view=waiting&' : 'admin=1&' );
    }
    $body .= pq_admin_footer( $session, gb_script_url() );
    pq_show_page( title => 'Guestbook admin', body => $body );
    return;
}

sub gb_page_param {
    my ($fields) = @_;
    return defined $fields->{page} && $fields->{page} =~ /\A[0-9]{1,6}\z/ ? $fields->{page} : 1;
}

sub gb_entry_id {
    my ($fields) = @_;
    my $id = defined $fields->{id} ? $fields->{id} : q{};
    pq_fail( 400, 'No entry was chosen.', 'bad entry id' ) if $id !~ /\A[0-9a-f-]{1,40}\z/;
    return $id;
}

# Delete asks first; the question's own button carries the confirmation.
sub gb_confirm_delete {
    my ( $dir, $session, $fields ) = @_;
    my $id = gb_entry_id($fields);
    my ($entry) = grep { $_->{id} eq $id } @{ gb_read_entries( gb_entries_file($dir) ) };
    pq_fail( 404, 'That entry does not exist any more.', "no entry $id" ) if !$entry;
    my $page = gb_page_param($fields);
    my $body
        = '<p>Delete this entry for good? It cannot be brought back.</p>'
        . gb_entry_html($entry)
        . pq_admin_button(
        $session, gb_script_url(), 'delete', $id,
        'Yes, delete it',
        { page => $page, confirm => 'yes' }
        )
        . '<p><a href="'
        . pq_html( gb_script_url() . "?admin=1&page=$page" )
        . "\">No, keep it</a></p>\n";
    pq_show_page( title => 'Delete an entry?', body => $body );
    return;
}

my %GB_DONE = (
    approve => 'was approved and is shown now',
    hide    => 'is hidden now',
    show    => 'is shown again',
    delete  => 'was deleted',
);

sub gb_admin_change {
    my ( $dir, $session, $fields, $action ) = @_;
    my $id      = gb_entry_id($fields);
    my $confirm = defined $fields->{confirm} && $fields->{confirm} eq 'yes';
    if ( $action eq 'delete' && !$confirm ) {
        pq_admin_require_token( $session, 'delete', $id, $fields->{pq_admin} );
        gb_confirm_delete( $dir, $session, $fields );
        return;
    }
    pq_admin_require_token( $session, $action, $id, $fields->{pq_admin} );
    my $entry = gb_change_entry( gb_entries_file($dir), $id, $action )
        or pq_fail( 404, 'That entry does not exist any more.', "no entry $id" );
    pq_log("admin: entry $id $GB_DONE{$action}");
    pq_admin_set_note( $session, "The entry by $entry->{name} $GB_DONE{$action}." );
    my $page = gb_page_param($fields);
    pq_redirect( gb_script_url() . "?admin=1&page=$page" );
    return;
}

sub gb_set_moderation {
    my ( $dir, $session, $fields ) = @_;
    pq_admin_require_token( $session, 'moderation', q{}, $fields->{pq_admin} );
    my $hold = defined $fields->{hold} && $fields->{hold} eq '1' ? 1 : 0;
    pq_admin_set_setting( $dir, 'hold_new_entries', $hold );
    pq_admin_set_note( $session, $hold
        ? 'New entries now wait for your approval.'
        : 'New entries are now shown at once.' );
    pq_redirect( gb_script_url() . '?admin=1' );
    return;
}

sub gb_admin {
    my ( $dir, $key, $fields ) = @_;
    my $session = pq_admin_gate(
        dir            => $dir,
        key            => $key,
        scope          => 'guestbook',
        sendmail       => $SendmailPath,
        fields         => $fields,
        url            => gb_script_url(),
        admin_url      => gb_script_url() . '?admin=1',
        title          => 'Guestbook admin',
        minutes        => $AdminSessionMinutes,
        max_per_client => $MaxLoginsPerClient,
        max_failures   => $MaxFailedLogins,
        window         => $RateWindowSeconds,
        limit_message  => $LoginLimitMessage,
        back           => defined $fields->{entry} ? "entry=$fields->{entry}" : undef,
    ) or return;
    my $action = pq_method() eq 'POST' && defined $fields->{action} ? $fields->{action} : q{};
    if    ( $action eq q{} )          { gb_show_admin( $dir, $session, $fields ) }
    elsif ( $action eq 'moderation' ) { gb_set_moderation( $dir, $session, $fields ) }
    else                              { gb_admin_change( $dir, $session, $fields, $action ) }
    return;
}

# The owner's check page, guestbook.cgi?check=1.
sub gb_check_page {
    my ( $dir, $key, $fields ) = @_;
    my @rows
        = ( pq_admin_check_row( $dir, gb_script_url() . '?admin=1' ), pq_login_check_row($dir) );
    push @rows,
        [
        'problem',
        'Guestbook URL',
        'The address of the script ($GuestbookUrl) is not a plain web address, so its forms '
            . 'and links lead nowhere. Correct the Guestbook URL in Perl-qorver and make the '
            . 'script again.'
        ]
        if gb_script_url() eq q{};
    push @rows,
        [
        'problem', 'Settings',
        "\$MaxCommentLength is $MaxCommentLength, but the script takes no field longer than "
            . '10000 characters: longer comments are refused as a broken form. '
            . 'Set it to 10000 or less.'
        ]
        if $MaxCommentLength > 10_000;
    push @rows,
        [
        'problem', 'Settings',
        '$EntriesPerPage must be a number of at least 1; the script shows 10 meanwhile.'
        ]
        if $EntriesPerPage !~ /\A[0-9]+\z/ || $EntriesPerPage < 1;
    push @rows,
        [
        'note', 'Moderation',
        pq_admin_setting( $dir, 'hold_new_entries', 0 )
        ? 'New entries wait for your approval.'
        : 'New entries are shown at once.'
        ];
    pq_check_page(
        dir       => $dir,
        title     => 'Guestbook check',
        sendmail  => $NotifyAdmin ? $SendmailPath : undef,
        rows      => \@rows,
        fields    => $fields,
        session   => scalar pq_admin_session( $dir, $key, 'guestbook' ),
        admin_url => gb_script_url() . '?admin=1',
        self      => [ 'Guestbook URL', $GuestbookUrl ],
    );
    return;
}

my %GB_ADMIN_ACTIONS = map { $_ => 1 } qw(login setup logout password moderation
    approve hide show delete);

sub gb_data_dir {
    return pq_data_dir( $DataDir, 'guestbook' );
}

sub gb_main {

    # The admin address is checked on every request, not only when someone
    # signs: the log and the check page tell the owner at once.
    pq_recipients( 'Admin Email', $AdminEmail ) if $NotifyAdmin;
    my $method = pq_method();
    my $dir    = gb_data_dir();
    my $key    = pq_server_key($dir);
    my $fields = pq_read_form(
        max_body         => 32_768,
        max_fields       => 12,
        max_field_length => 10_000,
        read_seconds     => $FormReadSeconds
    );
    if ( exists $fields->{check} ) {
        gb_check_page( $dir, $key, $fields );
        return;
    }
    if ( $method ne 'POST' ) {
        if ( exists $fields->{admin} ) {
            gb_admin( $dir, $key, $fields );
        }
        else {
            gb_show_book( $dir, $key, gb_page_param($fields) );
        }
        return;
    }
    my $action = defined $fields->{action} ? $fields->{action} : q{};
    if    ( $action eq 'sign' )          { gb_sign( $dir, $key, $fields ) }
    elsif ( $GB_ADMIN_ACTIONS{$action} ) { gb_admin( $dir, $key, $fields ) }
    else {
        pq_fail( 400, 'The form was not sent in the expected format.', "unknown action '$action'" );
    }
    return;
}

pq_admin_cli( \&gb_data_dir );
pq_run( \&gb_main );

use strict;
use warnings;
use Digest::SHA qw(hmac_sha256_hex sha256_hex);

# The mailing list: the page and form to join (double opt-in: only an
# address whose owner pressed the button in the confirmation mail joins),
# the pages behind the links in every mail (leave the list, write to it),
# and the admin area that lists, adds and removes subscribers and sends a
# message to the list.

# The sender of every mail: the first usable address of the Admin Email
# setting (which may list several); looked up once a run, which also
# reports an unusable one in the log and on the check page.
my $ML_FROM;

sub ml_from {
    if ( !defined $ML_FROM ) {
        my $usable = pq_recipients( 'Admin Email', $AdminEmail );
        $ML_FROM = @{$usable} ? $usable->[0] : $AdminEmail;
    }
    return $ML_FROM;
}

sub ml_url {
    return pq_safe_url( $MaillistUrl, q{} );
}

sub ml_form_start {
    my ( $action, $class ) = @_;
    return pq_post_form_open( ml_url(), $action, $class );
}

sub ml_subscribe_form {
    my ( $key, $in ) = @_;
    return ml_form_start('subscribe')
        . pq_field_html(
        'Your e-mail address', 'email', 'email', $in->{email},
        required     => 1,
        maxlength    => 254,
        autocomplete => 'email'
        )
        . '<p><input type="checkbox" id="agree" name="agree" value="1" required'
        . ( $in->{agree} ne q{} ? ' checked' : q{} )
        . '> <label for="agree" style="display:inline">I accept the <a href="'
        . pq_html( ml_url() . '?agreement=1' )
        . "\">terms of the list</a>.</label></p>\n"
        . pq_guard_fields( $key, 'maillist' )
        . "<button type=\"submit\">Join the list</button>\n</form>\n";
}

sub ml_show_home {
    my ( $key, $in, $refusal, @notes ) = @_;
    $in ||= { email => q{}, agree => q{} };
    pq_show_page(
        refusal => $refusal,
        title   => 'Mailing list',
        body    => "<p>Join the mailing list of "
            . pq_html($SiteName)
            . '. We send you a mail with a link to confirm your address; '
            . "you are on the list once you have pressed the button behind it.</p>\n"
            . ( $refusal ? $refusal->{html} : q{} )
            . pq_notes_html(@notes)
            . ml_subscribe_form( $key, $in ),
    );
    return;
}

sub ml_welcome_body {
    my ($sub) = @_;
    my $url   = ml_url();
    my $body  = "Welcome to the mailing list of $SiteName.\n\n";
    $body .= "$MaillistAdminMessage\n\n"
        if defined $MaillistAdminMessage && $MaillistAdminMessage ne q{};
    $body .= "To leave the list at any time, open\n$url?unsubscribe=$sub->{token}\n";
    $body .= "\nTo write to everyone on the list, open\n$url?write=$sub->{token}\n"
        if $MaillistAllowSendList;
    return $body . "\nEvery mail from the list has that link at its foot.\n";
}

# The welcome mail; the subscriber is on the list whatever becomes of it.
sub ml_send_welcome {
    my ($sub) = @_;
    my $sent = eval {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => ml_from(),
            from_name => "$SiteName mailing list",
            to        => $sub->{address},
            subject   => "Welcome to the $SiteName mailing list",
            body      => ml_welcome_body($sub),
            headers   => [ ml_list_headers( $sub->{token} ) ],
        );
    };
    if ( !$sent ) {
        my $err = $@;
        pq_log( 'welcome mail not sent: ' . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) );
    }
    return;
}

sub ml_read_subscribe {
    my ($fields) = @_;
    return pq_form_input( $fields, [qw(email agree)] );
}

sub ml_subscribe {
    my ( $dir, $key, $fields ) = @_;
    my $in     = ml_read_subscribe($fields);
    my @errors = grep { $_ ne q{} } (
        pq_email_problem(
            $in->{email}, 'Your e-mail address',
            required => 'Please enter your e-mail address.',
            invalid  => 'That e-mail address does not look right. Please check it.'
        ),
        $in->{agree} ne q{}
        ? q{}
        : 'Please read the terms of the list and tick the box to accept them.',
    );
    my $refusal = pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => 'maillist',
        fields  => $fields,
        home    => $HomePageUrl,
        button  => 'Join the list',
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds,
        errors  => \@errors,
        global  => [ $MaxPostsGlobal, $GlobalWindowSeconds, $GlobalLimitMessage ],
        limits  => [
            {   name    => 'subscribe',
                id      => pq_client_net(),
                max     => $MaxRequestsPerClient,
                window  => $RateWindowSeconds,
                message => $RateLimitMessage,
            },
            {   name    => 'address',
                id      => pq_mailbox_key( $in->{email} ),
                max     => $MaxRequestsPerAddress,
                window  => $AddressWindowSeconds,
                message => $RateLimitMessage,
            },
        ],
    );
    if ($refusal) {
        ml_show_home( $key, $in, $refusal );
        return;
    }
    my $sub = ml_find_by_address( $dir, $in->{email} );
    my $url = ml_url();
    my $body;
    my $subject;

    # The page is the same whether or not the address is on the list
    # already; only its owner learns which, from the mail.
    if ($sub) {
        $subject = "You are on the $SiteName mailing list";
        $body
            = "Someone, probably you, asked to add this address to the mailing list of $SiteName.\n"
            . "It is on the list already, so nothing has changed.\n\n"
            . "To leave the list, open\n$url?unsubscribe=$sub->{token}\n";
    }
    else {
        my $token = ml_add_pending( $dir, $in->{email}, 3600 * $ConfirmHours );
        $subject = "Please confirm: join the $SiteName mailing list";
        $body
            = "Someone, probably you, asked to add this address to the mailing list of $SiteName.\n\n"
            . "To join, open this link within $ConfirmHours hours and press the button there:\n"
            . "$url?confirm=$token\n\n"
            . "If you did not ask for this, ignore this mail: the address is not added\n"
            . "unless that button is pressed.\n";
    }
    my $sent = eval {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => ml_from(),
            from_name => "$SiteName mailing list",
            to        => $in->{email},
            subject   => $subject,
            body      => $body,
        );
    };
    if ( !$sent ) {

        # The address stays in the form; a retry sends a new link.
        my $err = $@;
        pq_log(
            'confirmation mail not sent: ' . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) );
        ml_show_home( $key, $in, undef,
                  'The confirmation mail could not be sent just now. Please press Join the list '
                . 'again in a little while; if it keeps failing, tell the site owner.' );
        return;
    }
    pq_show_page(
        title => 'Please check your mail',
        body  => '<p>Thank you. A mail is on its way to <strong>'
            . pq_html( $in->{email} )
            . '</strong>. Open the link in it and press the button there to join the list '
            . "(the link works for $ConfirmHours hours).</p>\n"
            . "<p>No mail? Look in the spam folder, or check the address and sign up again.</p>\n",
    );
    return;
}

sub ml_token_field {
    my ( $fields, $name ) = @_;
    my $token = defined $fields->{$name} ? $fields->{$name} : q{};
    return $token =~ /\A[0-9a-f]{32}\z/ ? $token : q{};
}

sub ml_bad_link {
    pq_fail(
        400,
        'This link is incomplete. Please copy the whole link from the mail.',
        'malformed token'
    );
    return;
}

sub ml_button_page {
    my ( $title, $text, $action, $token, $button ) = @_;
    pq_show_page(
        title => $title,
        body  => '<p>'
            . pq_html($text)
            . "</p>\n"
            . ml_form_start($action)
            . pq_hidden_html( 'token', $token )
            . "<button type=\"submit\">$button</button>\n</form>\n",
    );
    return;
}

sub ml_confirm {
    my ( $dir, $token ) = @_;
    my $address = ml_take_pending( $dir, $token, 3600 * $ConfirmHours );
    pq_fail(
        404,
        'This confirmation link has expired or was used already. '
            . 'If you are not on the list yet, please sign up again.',
        'unknown or used confirmation token'
    ) if !defined $address;
    my ( $result, $sub ) = ml_add_subscriber( $dir, $address, 'confirmed' );
    ml_send_welcome($sub) if $result eq 'added';
    pq_show_thanks(
              "You are on the mailing list of $SiteName now, with the address $sub->{address}. "
            . 'Every mail from the list has a link at its foot to leave it.' );
    return;
}

sub ml_show_unsubscribe {
    my ( $dir, $token ) = @_;
    my $sub = ml_find_by_token( $dir, $token );
    if ( !$sub ) {
        pq_show_page(
            title => 'Leave the mailing list',
            body => '<p>No address is on the list with this link: it has left the list already.</p>'
                . "\n"
        );
        return;
    }
    ml_button_page(
        'Leave the mailing list',
        "Press the button to take $sub->{address} off the mailing list of $SiteName.",
        'unsubscribe', $token, 'Leave the list'
    );
    return;
}

sub ml_unsubscribe {
    my ( $dir, $token ) = @_;
    my $gone = ml_remove_by_token( $dir, $token );
    pq_show_page(
        title => 'Leave the mailing list',
        body  => '<p>'
            . (
            $gone
            ? pq_html("$gone->{address} has left the mailing list of $SiteName. ")
                . 'No more mail from the list will be sent to it.'
            : 'No address is on the list with this link: it has left the list already.'
            )
            . "</p>\n",
    );
    return;
}

# RFC 8058: the mail program posts "List-Unsubscribe=One-Click" to the URL
# of the List-Unsubscribe header, as a urlencoded or a multipart form.
sub ml_one_click_token {
    return if pq_method() ne 'POST';
    my ($query) = pq_parse_urlencoded( defined $ENV{QUERY_STRING} ? $ENV{QUERY_STRING} : q{} );
    return if !$query || !defined $query->{unsubscribe};
    my $length = defined $ENV{CONTENT_LENGTH} ? $ENV{CONTENT_LENGTH} : q{};
    return if $length !~ /\A[0-9]{1,5}\z/ || $length > 8192;
    my $body = pq_read_body( $length, $FormReadSeconds );
    pq_fail( 400, 'This request did not ask to leave the list.', 'one-click body without the key' )
        if $body !~ /List-Unsubscribe/ || $body !~ /One-Click/;
    return ml_token_field( $query, 'unsubscribe' ) || ml_bad_link();
}

sub ml_subscriber_for_write {
    my ( $dir, $token ) = @_;
    pq_fail( 404, 'Writing to the list is switched off.', 'send list is off' )
        if !$MaillistAllowSendList;
    my $sub = ml_find_by_token( $dir, $token );
    pq_fail(
        403,
        'This link does not belong to a subscriber of the list (any more).',
        'write token of no subscriber'
    ) if !$sub;
    return $sub;
}

sub ml_message_form {
    my ( $action, $in, $button, $hidden, $extra ) = @_;
    return
          ml_form_start($action)
        . join( q{}, map { pq_hidden_html( $_, $hidden->{$_} ) } sort keys %{$hidden} )
        . ( defined $extra ? $extra : q{} )
        . pq_field_html(
        'Subject', 'text', 'subject', $in->{subject},
        required  => 1,
        maxlength => $MaxSubjectLength
        )
        . pq_field_html(
        'Message', 'textarea', 'message', $in->{message},
        rows      => 12,
        required  => 1,
        maxlength => $MaxMessageLength
        )
        . "<button type=\"submit\">"
        . pq_html($button)
        . "</button>\n</form>\n";
}

sub ml_message_problems {
    my ($in) = @_;
    return grep { $_ ne q{} } (
        pq_line_problem(
            $in->{subject}, 'The subject',
            required => 'Please give the message a subject.',
            max      => $MaxSubjectLength
        ),
        pq_text_problem(
            $in->{message}, 'The message',
            required => 'Please write a message.',
            max      => $MaxMessageLength
        ),
    );
}

sub ml_show_write {
    my ( $key, $sub, $in, $refusal, @notes ) = @_;
    $in ||= { subject => q{}, message => q{} };
    pq_show_page(
        refusal => $refusal,
        title   => 'Write to the mailing list',
        body    => '<p>Your message goes to everyone on the mailing list of '
            . pq_html($SiteName)
            . ', with your address ('
            . pq_html( $sub->{address} )
            . ") to reply to.</p>\n"
            . ( $refusal ? $refusal->{html} : q{} )
            . pq_notes_html(@notes)
            . ml_message_form(
            'write', $in,
            'Send to the list',
            { token => $sub->{token} },
            pq_guard_fields( $key, 'maillist-write' )
            ),
    );
    return;
}

sub ml_write {
    my ( $dir, $key, $fields ) = @_;
    my $sub  = ml_subscriber_for_write( $dir, ml_token_field( $fields, 'token' ) );
    my $in   = pq_form_input( $fields, ['subject'], ['message'] );
    my $job  = ml_read_job($dir);
    my $busy = 'The list is sending another message just now. '
        . 'Please try again in an hour; your text is kept below.';
    if ( $job && $job->{state} eq 'running' ) {
        ml_show_write( $key, $sub, $in, undef, $busy );
        return;
    }
    my $refusal = pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => 'maillist-write',
        fields  => $fields,
        home    => $HomePageUrl,
        button  => 'Send to the list',
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds,
        errors  => [ ml_message_problems($in) ],
        global  => [ $MaxPostsGlobal, $GlobalWindowSeconds, $GlobalLimitMessage ],
        limits  => [
            {   name    => 'write',
                id      => $sub->{token},
                max     => $MaxSendsPerSubscriber,
                window  => $SubscriberSendWindowSeconds,
                message => $SendLimitMessage,
            },
            {   name    => 'writes',
                id      => 'list',
                max     => $MaxSubscriberSends,
                window  => $SubscriberSendWindowSeconds,
                message => 'Many messages have gone to the list today. Please try again tomorrow.',
            },
        ],
    );
    if ($refusal) {
        ml_show_write( $key, $sub, $in, $refusal );
        return;
    }
    my $why = ml_new_job(
        $dir,
        from     => 'subscriber',
        reply_to => $sub->{address},
        subject  => $in->{subject},
        body     => $in->{message}
    );
    if ( $why ne q{} ) {
        ml_show_write( $key, $sub, $in, undef, $busy );
        return;
    }
    ml_start_sender($dir);
    pq_show_thanks('Thank you. Your message is on its way to everyone on the list.');
    return;
}

sub ml_when {
    my ($time) = @_;
    my @t = gmtime $time;
    return sprintf '%04d-%02d-%02d %02d:%02d UTC', $t[5] + 1900, $t[4] + 1, @t[ 3, 2, 1 ];
}

# What the admin page says about the send in progress or the last one.
sub ml_send_status_html {
    my ( $dir, $session ) = @_;
    my $job     = ml_read_job($dir) or return q{};
    my $subject = '<q>' . pq_html( $job->{subject} ) . '</q>';
    my $by
        = $job->{from} eq 'subscriber' ? ' (written by ' . pq_html( $job->{reply_to} ) . ')' : q{};
    if ( $job->{state} eq 'done' ) {
        return
            "<p>The last message, $subject$by, went to $job->{sent} of $job->{total} subscribers; "
            . 'finished '
            . ml_when( $job->{finished} ) . '.'
            . (
            $job->{unknown}
            ? " For $job->{unknown} of them an interruption left it unknown whether the mail went; "
                . 'they were not sent it again.'
            : q{}
            )
            . (
            $job->{skipped}
            ? " $job->{skipped} had left the list meanwhile (or had no usable address)."
            : q{}
            ) . "</p>\n";
    }
    my $p = ml_progress($dir);
    my $html
        = "<div class=\"pq-errors\" role=\"status\"><p><strong>Sending</strong> $subject$by: "
        . "$p->{sent} of $job->{total} mails handed to the mail program so far "
        . '(started '
        . ml_when( $job->{started} ) . ').';
    $html .= " $p->{unknown} left unknown by an interruption (not sent again)." if $p->{unknown};
    $html
        .= ' <a href="' . pq_html( ml_url() . '?admin=1' ) . '">Reload</a> to see how far it got.';
    $html .= "</p>\n";
    if ( $job->{stopped} ) {
        $html
            .= '<p>'
            . pq_html( $job->{stopped} )
            . "</p>\n"
            . pq_admin_button( $session, ml_url(), 'resume', q{}, 'Resume sending' );
    }
    return $html . "</div>\n";
}

sub ml_show_admin {
    my ( $dir, $session, $fields, @notes ) = @_;
    my $note = pq_admin_take_note($session);
    unshift @notes, $note if defined $note && $note ne q{};
    my $all   = ml_read_subscribers($dir);
    my $find  = pq_trim( $fields->{find} );
    my @shown = $find eq q{} ? @{$all} : grep { index( lc $_->{address}, lc $find ) >= 0 } @{$all};
    my $per   = $SubscribersPerPage > 0 ? $SubscribersPerPage : 50;
    my $pages = int( ( @shown + $per - 1 ) / $per ) || 1;
    my $page = defined $fields->{page} && $fields->{page} =~ /\A[0-9]{1,6}\z/ ? $fields->{page} : 1;
    $page = $pages if $page > $pages;
    $page = 1      if $page < 1;
    my $count = @{$all};
    my $job   = ml_read_job($dir);

    my $body = pq_notes_html(@notes) . ml_send_status_html( $dir, $session );
    $body .= "<h2>Send a message to the list</h2>\n";
    if ( $job && $job->{state} eq 'running' ) {
        $body .= "<p>A new message can be sent once this one has gone to everyone.</p>\n";
    }
    elsif ( !$count ) {
        $body .= "<p>The list has no subscribers yet.</p>\n";
    }
    else {
        my $in = { subject => q{}, message => q{} };
        $in->{$_} = pq_trim_text( $fields->{$_} ) for grep { defined $fields->{$_} } keys %{$in};
        $body .= ml_message_form(
            'send', $in,
            "Send to all $count subscriber" . ( $count == 1 ? q{} : 's' ),
            { pq_admin => pq_admin_token( $session, 'send', q{} ) }
        );
    }
    $body
        .= "<h2>Add a subscriber</h2>\n"
        . ml_form_start('add')
        . pq_hidden_html( 'pq_admin', pq_admin_token( $session, 'add', q{} ) )
        . pq_field_html( 'E-mail address', 'email', 'email', q{}, required => 1, maxlength => 254 )
        . "<button type=\"submit\">Add</button>\n</form>\n";
    $body
        .= '<h2>Subscribers</h2>' . "\n<p>"
        . ( $count == 1  ? 'One subscriber' : ( $count ? $count : 'No' ) . ' subscribers' )
        . ( $find ne q{} ? ', ' . scalar(@shown) . ' matching' : q{} )
        . ".</p>\n"
        . '<form method="get" action="'
        . pq_html( ml_url() )
        . "\" class=\"pq-search\">\n"
        . pq_hidden_html( 'admin', 1 )
        . "<label for=\"find\">Find an address</label>\n<div class=\"pq-row\">"
        . '<input type="search" id="find" name="find" value="'
        . pq_html($find)
        . "\"><button type=\"submit\">Find</button></div>\n</form>\n";
    my @rows
        = @shown[ ( $page - 1 ) * $per .. ( $page * $per < @shown ? $page * $per : @shown ) - 1 ];
    if (@rows) {
        my %how = (
            confirmed => 'confirmed by mail',
            admin     => 'added by you',
            member    => 'added as a new member'
        );

        # One entry per subscriber rather than a table: it reads on a phone.
        for my $sub (@rows) {
            $body
                .= "<div class=\"pq-entry\">\n<p><strong>"
                . pq_html( $sub->{address} )
                . "</strong></p>\n<p class=\"pq-when\">Joined "
                . ml_when( $sub->{time} ) . ', '
                . pq_html( $how{ $sub->{how} } || $sub->{how} )
                . "</p>\n"
                . pq_admin_button( $session, ml_url(), 'remove', $sub->{address}, 'Remove' )
                . "</div>\n";
        }
    }
    if ( $pages > 1 ) {
        my $base = ml_url() . '?admin=1&find=' . ml_url_part($find) . '&page=';
        $body .= "<nav class=\"pq-pages\" aria-label=\"Subscriber pages\"><p>\n";
        $body .= '<a rel="prev" href="' . pq_html( $base . ( $page - 1 ) ) . "\">Previous</a>\n"
            if $page > 1;
        $body .= "Page $page of $pages\n";
        $body .= '<a rel="next" href="' . pq_html( $base . ( $page + 1 ) ) . "\">Next</a>\n"
            if $page < $pages;
        $body .= "</p></nav>\n";
    }
    $body .= pq_admin_footer( $session, ml_url() );
    pq_show_page( title => 'Mailing list admin', body => $body );
    return;
}

sub ml_url_part {
    my ($text) = @_;
    my $bytes = pq_encode_utf8( defined $text ? $text : q{} );
    $bytes =~ s/([^A-Za-z0-9._~-])/sprintf '%%%02X', ord $1/ge;
    return $bytes;
}

sub ml_admin_change {
    my ( $dir, $session, $fields, $action ) = @_;
    my $target = $action eq 'remove' ? pq_trim( $fields->{id} ) : q{};
    pq_admin_require_token( $session, $action, $target, $fields->{pq_admin} );
    my $back = ml_url() . '?admin=1';
    if ( $action eq 'add' ) {
        my $email = pq_trim( $fields->{email} );
        if ( !pq_valid_email($email) ) {
            ml_show_admin( $dir, $session, {}, 'That e-mail address does not look right.' );
            return;
        }
        my ( $result, $sub ) = ml_add_subscriber( $dir, $email, 'admin' );
        ml_send_welcome($sub) if $result eq 'added';
        pq_admin_set_note( $session,
            $result eq 'added'
            ? "$email was added to the list."
            : "$email is on the list already." );
    }
    elsif ( $action eq 'remove' ) {
        my $gone = ml_remove_address( $dir, $target );
        pq_admin_set_note( $session,
            $gone ? "$target was removed from the list." : "$target was not on the list." );
    }
    elsif ( $action eq 'resume' ) {
        ml_update_job( $dir, sub { defined delete $_[0]{stopped} } );
        ml_start_sender($dir);
    }
    else {
        my $in     = pq_form_input( $fields, ['subject'], ['message'] );
        my @errors = ml_message_problems($in);
        my $why    = @errors ? q{} : ml_new_job(
            $dir,
            from    => 'admin',
            subject => $in->{subject},
            body    => $in->{message}
        );
        push @errors,
              $why eq 'busy' ? 'Another message is still being sent; send this one when it is done.'
            : $why eq 'empty' ? 'The list has no subscribers yet.'
            :                   ();
        if (@errors) {
            ml_show_admin( $dir, $session, $fields, @errors );
            return;
        }
        ml_start_sender($dir);
        pq_admin_set_note( $session, 'The message is being sent.' );
    }
    pq_redirect($back);
    return;
}

sub ml_admin {
    my ( $dir, $key, $fields ) = @_;
    my $session = pq_admin_gate(
        dir            => $dir,
        key            => $key,
        scope          => 'maillist',
        sendmail       => $SendmailPath,
        fields         => $fields,
        url            => ml_url(),
        admin_url      => ml_url() . '?admin=1',
        title          => 'Mailing list admin',
        minutes        => $AdminSessionMinutes,
        max_per_client => $MaxLoginsPerClient,
        max_failures   => $MaxFailedLogins,
        window         => $RateWindowSeconds,
        limit_message  => $LoginLimitMessage,
    ) or return;
    my $action = pq_method() eq 'POST' && defined $fields->{action} ? $fields->{action} : q{};
    if ( $action eq q{} ) { ml_show_admin( $dir, $session, $fields ) }
    else                  { ml_admin_change( $dir, $session, $fields, $action ) }
    return;
}

# The owner's check page, maillist.cgi?check=1.
sub ml_check_page {
    my ( $dir, $key, $fields ) = @_;
    ml_from();
    my @rows = ( pq_admin_check_row( $dir, ml_url() . '?admin=1' ), pq_login_check_row($dir) );
    push @rows,
        [
        'problem',
        'Mailing list URL',
        'The address of the script ($MaillistUrl) is not a plain web address, so the links in '
            . 'the mails lead nowhere. Correct the Maillist URL in Perl-qorver and make the '
            . 'script again.'
        ]
        if ml_url() !~ m{\Ahttps?://}i;
    my $eula = pq_script_dir() . '/maillist.eula';
    push @rows,
        -r $eula
        ? [ 'ok', 'Terms of the list', 'maillist.eula is beside the script.' ]
        : [
        'problem',
        'Terms of the list',
        'maillist.eula is not beside the script: the form links to it. Upload it to the '
            . 'folder of maillist.cgi.'
        ];
    my $count = @{ ml_read_subscribers($dir) };
    push @rows, [ 'note', 'Subscribers', "$count on the list." ];
    my $job = ml_read_job($dir);

    if ( $job && $job->{state} eq 'running' ) {
        my $p = ml_progress($dir);
        push @rows,
            [
            $job->{stopped} ? 'problem' : 'note',
            'Sending',
            "$p->{sent} of $job->{total} mails of the message in progress have gone."
                . ( $job->{stopped} ? " $job->{stopped}" : q{} )
            ];
    }
    pq_check_page(
        dir       => $dir,
        title     => 'Mailing list check',
        sendmail  => $SendmailPath,
        rows      => \@rows,
        fields    => $fields,
        session   => scalar pq_admin_session( $dir, $key, 'maillist' ),
        admin_url => ml_url() . '?admin=1',
        self      => [ 'Mailing List URL', $MaillistUrl ],
    );
    return;
}

sub ml_data_dir {
    return pq_data_dir( $DataDir, 'maillist' );
}

# From a shell, or from Member Login beside it:
#   perl maillist.cgi --add-subscriber  < address
# adds the address read from standard input as a confirmed subscriber
# (marked "member") and sends it the welcome mail with its link to leave.
# Exit 0 when the address is on the list, 1 with a message otherwise.
#   perl maillist.cgi --data-folder
# prints the data folder, how it was chosen and how many other folders
# hold list data, one a line (Member Login's check page asks).
sub ml_cli_mode {
    return if defined $ENV{GATEWAY_INTERFACE} || defined $ENV{REQUEST_METHOD};
    return if !@ARGV;
    pq_clean_env();
    if ( $ARGV[0] eq '--data-folder' ) {
        my $dir = eval { ml_data_dir() };
        if ( !defined $dir ) {
            my $err = $@;
            print {*STDERR} 'maillist.cgi: '
                . ( ref $err eq 'HASH' ? "$err->{pq_message} ($err->{pq_detail})" : $err ) . "\n";
            exit 1;
        }
        my $info = pq_data_dir_info();
        print {*STDOUT} "$dir\n$info->{how}\n" . scalar( @{ $info->{others} || [] } ) . "\n";
        exit 0;
    }
    return if $ARGV[0] ne '--add-subscriber';
    my $address = <STDIN>;
    $address = q{} if !defined $address;
    $address =~ s/\s+\z//;
    $address =~ s/\A\s+//;
    if ( !pq_valid_email($address) ) {
        print {*STDERR} "maillist.cgi: not a plain e-mail address\n";
        exit 1;
    }
    my $ok = eval {
        my $dir = ml_data_dir();
        my ( $result, $sub ) = ml_add_subscriber( $dir, $address, 'member' );
        ml_send_welcome($sub) if $result eq 'added';
        print {*STDOUT} "$result\n";
        1;
    };
    if ( !$ok ) {
        my $err = $@;
        print {*STDERR} 'maillist.cgi: '
            . ( ref $err eq 'HASH' ? "$err->{pq_message} ($err->{pq_detail})" : $err ) . "\n";
        exit 1;
    }
    exit 0;
}

my %ML_ADMIN_ACTIONS = map { $_ => 1 } qw(login setup logout password add remove send resume);

sub ml_main {

    # An unusable admin address goes to the log and the check page at once.
    ml_from();
    my $dir = ml_data_dir();
    ml_resume_if_stalled($dir);
    my $one_click = ml_one_click_token();
    if ( defined $one_click ) {
        ml_unsubscribe( $dir, $one_click );
        return;
    }
    my $key    = pq_server_key($dir);
    my $method = pq_method();
    my $fields = pq_read_form(
        max_body         => 8 * $MaxMessageLength + 16_384,
        max_fields       => 16,
        max_field_length => $MaxMessageLength + 1000,
        read_seconds     => $FormReadSeconds
    );
    if ( exists $fields->{check} ) {
        ml_check_page( $dir, $key, $fields );
        return;
    }
    if ( $method ne 'POST' ) {
        if ( exists $fields->{admin} ) {
            ml_admin( $dir, $key, $fields );
        }
        elsif ( exists $fields->{confirm} ) {
            my $token = ml_token_field( $fields, 'confirm' ) || ml_bad_link();
            ml_button_page(
                'Join the mailing list',
                "Press the button to join the mailing list of $SiteName.",
                'confirm', $token, 'Yes, add me to the list'
            );
        }
        elsif ( exists $fields->{unsubscribe} ) {
            ml_show_unsubscribe( $dir, ml_token_field( $fields, 'unsubscribe' ) || ml_bad_link() );
        }
        elsif ( exists $fields->{write} ) {
            my $token = ml_token_field( $fields, 'write' ) || ml_bad_link();
            ml_show_write( $key, ml_subscriber_for_write( $dir, $token ) );
        }
        elsif ( exists $fields->{agreement} ) {
            pq_show_agreement( 'maillist.eula', 'terms of the list' );
        }
        else {
            ml_show_home($key);
        }
        return;
    }
    my $action = defined $fields->{action} ? $fields->{action} : q{};
    if    ( $action eq 'subscribe' ) { ml_subscribe( $dir, $key, $fields ) }
    elsif ( $action eq 'confirm' ) {
        ml_confirm( $dir, ml_token_field( $fields, 'token' ) || ml_bad_link() );
    }
    elsif ( $action eq 'unsubscribe' ) {
        ml_unsubscribe( $dir, ml_token_field( $fields, 'token' ) || ml_bad_link() );
    }
    elsif ( $action eq 'write' )         { ml_write( $dir, $key, $fields ) }
    elsif ( $ML_ADMIN_ACTIONS{$action} ) { ml_admin( $dir, $key, $fields ) }
    else {
        pq_fail( 400, 'The form was not sent in the expected format.', "unknown action '$action'" );
    }
    return;
}

pq_admin_cli( \&ml_data_dir );
ml_cli_mode();
pq_run( \&ml_main );

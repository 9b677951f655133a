use strict;
use warnings;

# Validation messages, in the order the fields appear.
sub feedback_check {
    my ($in) = @_;
    return grep { $_ ne q{} } (
        pq_name_problem( $in->{name}, $MaxNameLength ),
        pq_email_problem(
            $in->{email},
            'Your e-mail address',
            invalid => 'Your e-mail address does not look right. Please check it, '
                . 'or leave it empty if you do not want a reply.'
        ),
        pq_line_problem( $in->{subject}, 'The subject', max => $MaxSubjectLength ),
        pq_text_problem(
            $in->{message}, 'Your message',
            required => 'Please write your message.',
            max      => $MaxMessageLength
        ),
    );
}

# The form, empty or as the visitor filled it in; $refusal is what
# pq_accept_post said of a post it held back (its notes and status).
sub feedback_form_page {
    my ( $key, $in, $refusal ) = @_;
    my $body
        = $refusal
        ? $refusal->{html}
        : '<p>Send a message to ' . pq_html($SiteName) . ". We read every one.</p>\n";
    my $action = pq_safe_url( $FeedbackUrl, q{} );
    $body
        .= '<form method="post" action="'
        . pq_html($action)
        . "\" accept-charset=\"UTF-8\">\n"
        . pq_field_html(
        'Your name', 'text', 'name', $in->{name},
        required     => 1,
        maxlength    => $MaxNameLength,
        autocomplete => 'name'
        )
        . pq_field_html(
        'Your e-mail address (for a reply; optional)', 'email', 'email', $in->{email},
        maxlength    => 254,
        autocomplete => 'email'
        )
        . pq_field_html( 'Subject (optional)',
        'text', 'subject', $in->{subject}, maxlength => $MaxSubjectLength )
        . pq_field_html(
        'Your message', 'textarea', 'message', $in->{message},
        rows      => 8,
        required  => 1,
        maxlength => $MaxMessageLength
        )
        . pq_guard_fields( $key, 'feedback' )
        . "<button type=\"submit\">Send</button>\n</form>\n";
    pq_show_page( refusal => $refusal, title => 'Feedback', body => $body );
    return;
}

sub feedback_mail_body {
    my ($in) = @_;
    my $url = defined $FeedbackUrl ? $FeedbackUrl : q{};
    return
          "A visitor sent this message with the feedback form at $url\n\n"
        . "Name:    $in->{name}\n"
        . 'E-mail:  '
        . ( $in->{email} ne q{} ? $in->{email} : '(not given)' ) . "\n"
        . 'Subject: '
        . ( $in->{subject} ne q{} ? $in->{subject} : '(none)' ) . "\n"
        . 'Sent:    '
        . pq_mail_date() . "\n"
        . 'From:    '
        . pq_client_id()
        . "\n\n$in->{message}\n";
}

# The visitor's copy of their own message, at most one a day to one
# mailbox, to the one address they typed; a copy that cannot go is only
# logged, since the message itself has arrived.
sub feedback_copy {
    my ( $dir, $from, $in ) = @_;
    return if !defined $from;
    my $full = pq_rate_limit( $dir,
        { name => 'copy', id => pq_mailbox_key( $in->{email} ), max => 1, window => 86_400 } );
    if ( $full ne q{} ) {
        pq_log('no copy for the visitor: one went to that address today');
        return;
    }
    my $sent = eval {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => $from,
            from_name => $SiteName,
            to        => $in->{email},
            subject   => "Your message to $SiteName",
            body      => 'This is a copy of the message you sent with the feedback form of '
                . "$SiteName. If you did not send it, someone typed your address there; "
                . "you need do nothing, and no more copies will come today.\n\n"
                . 'Subject: '
                . ( $in->{subject} ne q{} ? $in->{subject} : '(none)' )
                . "\n\n$in->{message}\n",
        );
    };
    pq_log( 'no copy for the visitor: ' . ( ref $@ eq 'HASH' ? $@->{pq_detail} : $@ ) ) if !$sent;
    return;
}

sub feedback_main {
    my $to     = pq_recipients( 'Admin Email', $AdminEmail );
    my $dir    = pq_data_dir( $DataDir, 'feedback' );
    my $key    = pq_server_key($dir);
    my $fields = pq_read_form(
        max_body         => 65_536,
        max_fields       => 10,
        max_field_length => 20_000,
        read_seconds     => $FormReadSeconds
    );
    my $in = pq_form_input( $fields, [qw(name email subject)], ['message'] );

    if ( exists $fields->{check} ) {
        pq_check_page(
            dir      => $dir,
            title    => 'Feedback check',
            sendmail => $SendmailPath,
            fields   => $fields,
            self     => [ 'Feedback URL', $FeedbackUrl ],
            urls     => [ [ 'Thank-you page ($ThankYouUrl)', $ThankYouUrl, path_ok => 1 ] ]
        );
        return;
    }
    if ( pq_method() ne 'POST' ) {
        feedback_form_page( $key, { name => q{}, email => q{}, subject => q{}, message => q{} } );
        return;
    }

    my $refusal = pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => 'feedback',
        fields  => $fields,
        home    => $HomePageUrl,
        button  => 'Send',
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds,
        errors  => [ feedback_check($in) ],
        global  => [ $MaxPostsGlobal, $GlobalWindowSeconds, $GlobalLimitMessage ],
        limits  => [
            {   name    => 'client',
                id      => pq_client_net(),
                max     => $MaxPostsPerClient,
                window  => $RateWindowSeconds,
                message => $RateLimitMessage,
            },
        ],
    );
    if ($refusal) {
        feedback_form_page( $key, $in, $refusal );
        return;
    }

    my $subject
        = $SubjectPrefix . ( $in->{subject} ne q{} ? $in->{subject} : "message from $in->{name}" );
    my $sent = pq_send_or_keep(
        $dir,
        sendmail  => $SendmailPath,
        from      => $to->[0] || $AdminEmail,
        from_name => "$SiteName feedback form",
        to        => $to,
        reply_to  => $in->{email},
        subject   => $subject,
        body      => feedback_mail_body($in),
    );
    feedback_copy( $dir, $to->[0], $in ) if $sent && $CopyToVisitor && $in->{email} ne q{};

    my $thanks = pq_safe_url( $ThankYouUrl, q{} );
    if ( $thanks ne q{} ) {
        pq_respond(
            303,
            pq_page(
                title => 'Thank you',
                body  => '<p><a href="' . pq_html($thanks) . "\">Continue</a></p>\n"
            ),
            Location => $thanks
        );
        return;
    }
    pq_show_thanks(
        $sent
        ? "Thank you, $in->{name}. Your message has been sent to $SiteName."
        : "Thank you, $in->{name}. Your message has been received by $SiteName."
    );
    return;
}

pq_run( \&feedback_main );

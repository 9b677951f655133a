use strict;
use warnings;

# Validation messages, in the order the fields appear.
sub feedback_check {
    my ($in) = @_;
    my @errors;
    if ( $in->{name} eq q{} ) {
        push @errors, 'Please enter your name.';
    }
    elsif ( $in->{name} =~ /[\x00-\x1f\x7f]/ ) {
        push @errors, 'Your name must be on a single line.';
    }
    elsif ( length $in->{name} > $MaxNameLength ) {
        push @errors, "Your name is too long (at most $MaxNameLength characters).";
    }
    if ( $in->{email} =~ /[\x00-\x1f\x7f]/ ) {
        push @errors, 'Your e-mail address must be on a single line.';
    }
    elsif ( $in->{email} ne q{} && !pq_valid_email( $in->{email} ) ) {
        push @errors, 'Your e-mail address does not look right. Please check it, '
            . 'or leave it empty if you do not want a reply.';
    }
    if ( $in->{subject} =~ /[\x00-\x1f\x7f]/ ) {
        push @errors, 'The subject must be on a single line.';
    }
    elsif ( length $in->{subject} > $MaxSubjectLength ) {
        push @errors, "The subject is too long (at most $MaxSubjectLength characters).";
    }
    if ( $in->{message} eq q{} ) {
        push @errors, 'Please write your message.';
    }
    elsif ( length $in->{message} > $MaxMessageLength ) {
        push @errors, "Your message is too long (at most $MaxMessageLength characters).";
    }
    elsif ( $in->{message} =~ /[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]/ ) {
        push @errors, 'Your message contains control characters. Please type it as plain text.';
    }
    return @errors;
}

sub feedback_form_page {
    my ( $key, $in, @notes ) = @_;
    my $body = q{};
    if (@notes) {
        $body .=
              "<div class=\"pq-errors\" role=\"alert\">\n<ul>\n"
            . join( q{}, map { '<li>' . pq_html($_) . "</li>\n" } @notes )
            . "</ul>\n</div>\n";
    }
    else {
        $body .= '<p>Send a message to ' . pq_html($SiteName) . ". We read every one.</p>\n";
    }
    my $action = pq_safe_url( $FeedbackUrl, q{} );
    $body .=
          '<form method="post" action="'
        . pq_html($action)
        . "\" accept-charset=\"UTF-8\">\n"
        . "<label for=\"name\">Your name</label>\n"
        . "<input type=\"text\" id=\"name\" name=\"name\" required maxlength=\"$MaxNameLength\" "
        . 'autocomplete="name" value="'
        . pq_html( $in->{name} ) . "\">\n"
        . "<label for=\"email\">Your e-mail address (for a reply; optional)</label>\n"
        . '<input type="email" id="email" name="email" maxlength="254" autocomplete="email" value="'
        . pq_html( $in->{email} ) . "\">\n"
        . "<label for=\"subject\">Subject (optional)</label>\n"
        . "<input type=\"text\" id=\"subject\" name=\"subject\" maxlength=\"$MaxSubjectLength\" value=\""
        . pq_html( $in->{subject} ) . "\">\n"
        . "<label for=\"message\">Your message</label>\n"
        . "<textarea id=\"message\" name=\"message\" rows=\"8\" required maxlength=\"$MaxMessageLength\">"
        . pq_html( $in->{message} )
        . "</textarea>\n"
        . pq_guard_fields( $key, 'feedback' )
        . "<button type=\"submit\">Send</button>\n</form>\n";
    pq_show_page( title => 'Feedback', body => $body );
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

sub feedback_main {
    my $dir    = pq_data_dir($DataDir);
    my $key    = pq_server_key($dir);
    my $fields = pq_read_form( max_body => 65_536, max_fields => 10, max_field_length => 20_000 );
    my %in     = map { $_ => pq_trim( $fields->{$_} ) } qw(name email subject);
    $in{message} = defined $fields->{message} ? $fields->{message} : q{};
    $in{message} =~ s/\r\n?/\n/g;
    $in{message} =~ s/\A\s+\n//;
    $in{message} =~ s/\s+\z//;

    if ( pq_method() ne 'POST' ) {
        feedback_form_page( $key, { name => q{}, email => q{}, subject => q{}, message => q{} } );
        return;
    }

    my $guard = pq_check_guard(
        $key, 'feedback', $fields,
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds
    );
    pq_fail( 400, 'Your message could not be accepted.', 'honeypot field filled' )
        if $guard eq 'honeypot';
    pq_fail(
        403,
        'This form did not come from this site, or it was changed on the way. '
            . 'Please reload the form page and try again.',
        'forged form token'
    ) if $guard eq 'forged';

    my @errors = feedback_check( \%in );
    if (@errors) {
        feedback_form_page( $key, \%in, @errors );
        return;
    }
    if ( $guard eq 'missing' ) {
        feedback_form_page( $key, \%in, 'Please check your message and press Send to deliver it.' );
        return;
    }
    if ( $guard eq 'too_fast' ) {
        feedback_form_page( $key, \%in,
            'That was very quick. Please check your message and press Send again.' );
        return;
    }
    if ( $guard eq 'expired' ) {
        feedback_form_page( $key, \%in,
            'The form was open for a long time. Please check your message and press Send again.' );
        return;
    }

    my $refused = pq_rate_limit(
        $dir,
        {   name   => 'client',
            id     => pq_client_net(),
            max    => $MaxPostsPerClient,
            window => $RateWindowSeconds
        }
    );
    pq_fail( 429, $RateLimitMessage, 'rate limit reached' ) if $refused ne q{};

    pq_send_mail(
        sendmail  => $SendmailPath,
        from      => $AdminEmail,
        from_name => "$SiteName feedback form",
        to        => $AdminEmail,
        reply_to  => $in{email},
        subject   => $SubjectPrefix
            . ( $in{subject} ne q{} ? $in{subject} : "message from $in{name}" ),
        body => feedback_mail_body( \%in ),
    );

    my $home = pq_safe_url( $HomePageUrl, '/' );
    pq_show_page(
        title => 'Thank you',
        body  => '<p>Thank you, '
            . pq_html( $in{name} )
            . '. Your message has been sent to '
            . pq_html($SiteName)
            . ".</p>\n<p><a href=\""
            . pq_html($home)
            . "\">Return to the home page</a></p>\n",
    );
    return;
}

pq_run( \&feedback_main );

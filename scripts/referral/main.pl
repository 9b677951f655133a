use strict;
use warnings;

# A visitor's name is the only visitor text in the mail, so it may hold
# nothing that reads as an address or a link: letters, spaces, hyphens,
# apostrophes, and a full stop only after an initial.
sub referral_name_ok {
    my ($name) = @_;
    return 0 if $name !~ /\A[\p{L}\p{M} '\x{2019}.-]+\z/ || $name !~ /\p{L}/;

    # Letters that look like a full stop (or a middle dot) would let a name
    # read as an address.
    return 0 if $name    =~ /[\x{A78F}\x{1427}]/;
    ( my $rest = $name ) =~ s/(?:\A|(?<= ))\p{L}\p{M}*\.(?= |\z)//g;
    return $rest         =~ /\./ ? 0 : 1;
}

sub referral_check {
    my ($in) = @_;
    my $name = pq_name_problem( $in->{name}, $MaxNameLength );
    $name = q{Please use only letters, spaces and the marks - ' . in your name.}
        if $name eq q{} && !referral_name_ok( $in->{name} );
    my @errors = ($name);
    for my $field ( [ 'email', 'your e-mail address', 'Your e-mail address' ],
        [ 'friend', q{your friend's e-mail address}, q{Your friend's e-mail address} ] )
    {
        my ( $key, $what, $What ) = @{$field};
        push @errors,
            pq_email_problem(
            $in->{$key}, $What,
            required => "Please enter $what.",
            invalid  => $key eq 'friend'
            ? "$What does not look right. Please enter exactly one address."
            : "$What does not look right."
            );
    }
    return grep { $_ ne q{} } @errors;
}

# The form, empty or as the visitor filled it in; $refusal is what
# pq_accept_post said of a post it held back.
sub referral_form_page {
    my ( $key, $in, $refusal ) = @_;
    my $body
        = $refusal
        ? $refusal->{html}
        : '<p>Know someone who would like '
        . pq_html($SiteName)
        . "? Enter your name and your friend's e-mail address, and we will send them a short "
        . "note about the site.</p>\n";
    my $action = pq_safe_url( $ReferralUrl, q{} );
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
        'Your e-mail address', 'email', 'email', $in->{email},
        required     => 1,
        maxlength    => 254,
        autocomplete => 'email'
        )
        . pq_field_html(
        q{Your friend's e-mail address}, 'email', 'friend', $in->{friend},
        required     => 1,
        maxlength    => 254,
        autocomplete => 'off'
        )
        . pq_guard_fields( $key, 'referral' )
        . "<button type=\"submit\">Recommend</button>\n</form>\n"
        . '<p>Your friend receives only our own short note with your name. Neither address is '
        . "added to any list.</p>\n";
    pq_show_page(
        refusal => $refusal,
        title   => 'Recommend ' . $SiteName . ' to a friend',
        body    => $body
    );
    return;
}

sub referral_mail_body {
    my ($name) = @_;
    my $home = defined $HomePageUrl ? $HomePageUrl : q{};
    my $text
        = "Hello,\n\n$name visited $SiteName and thought you would like it too:\n\n    $home\n";
    if ( defined $ReferralAdminMessage && $ReferralAdminMessage ne q{} ) {
        ( my $message = $ReferralAdminMessage ) =~ s/\r\n?/\n/g;
        $text .= "\n$message\n";
    }
    $text
        .= "\n-- \nThis note was sent by the recommendation form of $SiteName"
        . ( defined $ReferralUrl ? " ($ReferralUrl)" : q{} )
        . ". $name entered your address there. It is not added to any list, and "
        . "$SiteName will not write to you again unless you ask.\n";
    return $text;
}

sub referral_main {
    my $from   = pq_recipients( 'Admin Email', $AdminEmail )->[0];
    my $dir    = pq_data_dir( $DataDir, 'referral' );
    my $key    = pq_server_key($dir);
    my $fields = pq_read_form(
        max_body         => 8192,
        max_fields       => 8,
        max_field_length => 1000,
        read_seconds     => $FormReadSeconds
    );
    my $in = pq_form_input( $fields, [qw(name email friend)] );
    $in->{name} =~ s/ {2,}/ /g;

    if ( exists $fields->{check} ) {
        pq_check_page(
            dir      => $dir,
            title    => 'Referral check',
            sendmail => $SendmailPath,
            fields   => $fields,
            self     => [ 'Referral URL', $ReferralUrl ]
        );
        return;
    }
    if ( pq_method() ne 'POST' ) {
        referral_form_page( $key, { name => q{}, email => q{}, friend => q{} } );
        return;
    }

    my $refusal = pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => 'referral',
        fields  => $fields,
        home    => $HomePageUrl,
        button  => 'Recommend',
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds,
        errors  => [ referral_check($in) ],
        global  => [ $MaxPostsGlobal, $GlobalWindowSeconds, $GlobalLimitMessage ],
        limits  => [
            {   name    => 'client',
                id      => pq_client_net(),
                max     => $MaxPostsPerClient,
                window  => $ClientWindowSeconds,
                message => $ClientLimitMessage,
            },
            {   name    => 'sender',
                id      => pq_mailbox_key( $in->{email} ),
                max     => $MaxPostsPerSender,
                window  => $SenderWindowSeconds,
                message => $SenderLimitMessage,
            },
        ],
    );
    if ($refusal) {
        referral_form_page( $key, $in, $refusal );
        return;
    }

    # Whether an address had its note today is nobody's business: the
    # answer is the same either way, only the mail is not sent.
    my $friend_full = pq_rate_limit(
        $dir,
        {   name   => 'friend',
            id     => pq_mailbox_key( $in->{friend} ),
            max    => $MaxMailsPerFriend,
            window => $FriendWindowSeconds,
        }
    );
    if ( $friend_full eq q{} ) {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => defined $from ? $from : $AdminEmail,
            from_name => $SiteName,
            to        => $in->{friend},
            subject   => "$in->{name} recommends $SiteName",
            body      => referral_mail_body( $in->{name} ),
        );
    }
    else {
        pq_log('recommendation not mailed: friend limit reached');
    }

    pq_show_thanks( "Thank you, $in->{name}. Your recommendation of $SiteName "
            . "for $in->{friend} has been received. $FriendNoteText" );
    return;
}

pq_run( \&referral_main );

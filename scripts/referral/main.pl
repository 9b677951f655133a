use strict;
use warnings;

# A visitor's name is the only visitor text in the mail, so it may hold
# nothing that reads as an address or a link: letters, spaces, hyphens,
# apostrophes, and a full stop only after an initial.
sub referral_name_ok {
    my ($name) = @_;
    return 0 if $name !~ /\A[\p{L}\p{M} '\x{2019}.-]+\z/ || $name !~ /\p{L}/;
    ( my $rest = $name ) =~ s/(?:\A|(?<= ))\p{L}\p{M}*\.(?= |\z)//g;
    return $rest =~ /\./ ? 0 : 1;
}

# The form of an address that the limits count: mail systems commonly
# ignore case, a "+tag" after the user name and (at the largest of them)
# dots in it, so "B.ob+1\@Example.com" must count as "bob\@example.com".
# Two people whose names differ only in dots share a count, which errs on
# the side of sending less.
sub referral_limit_key {
    my ($addr) = @_;
    my ( $local, $domain ) = lc($addr) =~ /\A(.*)\@([^\@]*)\z/ or return lc $addr;
    $local =~ s/\+.*\z//s;
    $local =~ tr/.//d;
    return "$local\@$domain";
}

sub referral_check {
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
    elsif ( !referral_name_ok( $in->{name} ) ) {
        push @errors, q{Please use only letters, spaces and the marks - ' . in your name.};
    }
    for my $field ( [ 'email', 'your e-mail address', 'Your e-mail address' ],
        [ 'friend', q{your friend's e-mail address}, q{Your friend's e-mail address} ] )
    {
        my ( $key, $what, $What ) = @{$field};
        if ( $in->{$key} eq q{} ) {
            push @errors, "Please enter $what.";
        }
        elsif ( $in->{$key} =~ /[\x00-\x1f\x7f]/ ) {
            push @errors, "$What must be on a single line.";
        }
        elsif ( !pq_valid_email( $in->{$key} ) ) {
            push @errors,
                $key eq 'friend'
                ? "$What does not look right. Please enter exactly one address."
                : "$What does not look right.";
        }
    }
    return @errors;
}

sub referral_form_page {
    my ( $key, $in, @notes ) = @_;
    my $body = q{};
    if (@notes) {
        $body .=
              "<div class=\"pq-errors\" role=\"alert\">\n<ul>\n"
            . join( q{}, map { '<li>' . pq_html($_) . "</li>\n" } @notes )
            . "</ul>\n</div>\n";
    }
    else {
        $body .=
              '<p>Know someone who would like '
            . pq_html($SiteName)
            . "? Enter your name and your friend's e-mail address, and we will send them a short "
            . "note about the site.</p>\n";
    }
    my $action = pq_safe_url( $ReferralUrl, q{} );
    $body .=
          '<form method="post" action="'
        . pq_html($action)
        . "\" accept-charset=\"UTF-8\">\n"
        . "<label for=\"name\">Your name</label>\n"
        . "<input type=\"text\" id=\"name\" name=\"name\" required maxlength=\"$MaxNameLength\" "
        . 'autocomplete="name" value="'
        . pq_html( $in->{name} ) . "\">\n"
        . "<label for=\"email\">Your e-mail address</label>\n"
        . '<input type="email" id="email" name="email" required maxlength="254" autocomplete="email" value="'
        . pq_html( $in->{email} ) . "\">\n"
        . "<label for=\"friend\">Your friend's e-mail address</label>\n"
        . '<input type="email" id="friend" name="friend" required maxlength="254" autocomplete="off" value="'
        . pq_html( $in->{friend} ) . "\">\n"
        . pq_guard_fields( $key, 'referral' )
        . "<button type=\"submit\">Recommend</button>\n</form>\n"
        . '<p>Your friend receives only our own short note with your name. Neither address is '
        . "added to any list.</p>\n";
    pq_show_page( title => 'Recommend ' . $SiteName . ' to a friend', body => $body );
    return;
}

sub referral_mail_body {
    my ($name) = @_;
    my $home = defined $HomePageUrl ? $HomePageUrl : q{};
    my $text =
        "Hello,\n\n$name visited $SiteName and thought you would like it too:\n\n    $home\n";
    if ( defined $ReferralAdminMessage && $ReferralAdminMessage ne q{} ) {
        ( my $message = $ReferralAdminMessage ) =~ s/\r\n?/\n/g;
        $text .= "\n$message\n";
    }
    $text .=
          "\n-- \nThis note was sent by the recommendation form of $SiteName"
        . ( defined $ReferralUrl ? " ($ReferralUrl)" : q{} )
        . ". $name entered your address there. It is not added to any list, and "
        . "$SiteName will not write to you again unless you ask.\n";
    return $text;
}

sub referral_main {
    my $dir    = pq_data_dir($DataDir);
    my $key    = pq_server_key($dir);
    my $fields = pq_read_form( max_body => 8192, max_fields => 8, max_field_length => 1000 );
    my %in     = map { $_ => pq_trim( $fields->{$_} ) } qw(name email friend);
    $in{name} =~ s/ {2,}/ /g;

    if ( pq_method() ne 'POST' ) {
        referral_form_page( $key, { name => q{}, email => q{}, friend => q{} } );
        return;
    }

    my $guard = pq_check_guard(
        $key, 'referral', $fields,
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds
    );
    pq_fail( 400, 'Your recommendation could not be accepted.', 'honeypot field filled' )
        if $guard eq 'honeypot';
    pq_fail(
        403,
        'This form did not come from this site, or it was changed on the way. '
            . 'Please reload the form page and try again.',
        'forged form token'
    ) if $guard eq 'forged';

    my @errors = referral_check( \%in );
    if (@errors) {
        referral_form_page( $key, \%in, @errors );
        return;
    }
    my %notice = (
        missing  => 'Please check the details and press Recommend to send your note.',
        too_fast => 'That was very quick. Please check the details and press Recommend again.',
        expired  =>
            'The form was open for a long time. Please check the details and press Recommend again.',
    );
    if ( $notice{$guard} ) {
        referral_form_page( $key, \%in, $notice{$guard} );
        return;
    }

    my $refused = pq_rate_limit(
        $dir,
        {   name   => 'client',
            id     => pq_client_net(),
            max    => $MaxPostsPerClient,
            window => $ClientWindowSeconds
        },
        {   name   => 'friend',
            id     => referral_limit_key( $in{friend} ),
            max    => $MaxMailsPerFriend,
            window => $FriendWindowSeconds
        },
        {   name   => 'sender',
            id     => referral_limit_key( $in{email} ),
            max    => $MaxPostsPerSender,
            window => $SenderWindowSeconds
        },
    );
    my %limit_message = (
        client => $ClientLimitMessage,
        friend => $FriendLimitMessage,
        sender => $SenderLimitMessage
    );
    pq_fail( 429, $limit_message{$refused}, "$refused limit reached" ) if $refused ne q{};

    pq_send_mail(
        sendmail  => $SendmailPath,
        from      => $AdminEmail,
        from_name => $SiteName,
        to        => $in{friend},
        subject   => "$in{name} recommends $SiteName",
        body      => referral_mail_body( $in{name} ),
    );

    my $home = pq_safe_url( $HomePageUrl, '/' );
    pq_show_page(
        title => 'Thank you',
        body  => '<p>Thank you, '
            . pq_html( $in{name} )
            . '. Your recommendation of '
            . pq_html($SiteName)
            . ' has been sent to '
            . pq_html( $in{friend} )
            . ".</p>\n<p><a href=\""
            . pq_html($home)
            . "\">Return to the home page</a></p>\n",
    );
    return;
}

pq_run( \&referral_main );

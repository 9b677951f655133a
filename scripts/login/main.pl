# SPDX-License-Identifier: MIT
use strict;
use warnings;
use Digest::SHA qw(hmac_sha256_hex);

# Member Login: sign-up with a mailed link to activate the account, log in
# and out, a mailed link to choose a new password, and the members' pages,
# which the script itself serves from a folder outside the web root to
# members who are logged in. Nothing here tells a visitor whether an
# account exists: a wrong name and a wrong password get the same answer
# after the same work, and mails go to the address typed either way. The
# password is chosen behind the mailed link, by whoever reads that mail, so
# a sign-up in someone else's name gains nothing; every change of a
# password is mailed to the account's address.

my $LG_COOKIE = 'pq_member';

# The sender of every mail: the first usable address of the Admin Email
# setting (which may list several); looked up once a run, which also
# reports an unusable one in the log and on the check page.
my $LG_FROM;

sub lg_from {
    if ( !defined $LG_FROM ) {
        my $usable = pq_recipients( 'Admin Email', $AdminEmail );
        $LG_FROM = @{$usable} ? $usable->[0] : $AdminEmail;
    }
    return $LG_FROM;
}

sub lg_url {
    return pq_safe_url( $LoginUrl, q{} );
}

sub lg_form_start {
    my ( $action, $class ) = @_;
    return pq_post_form_open( lg_url(), $action, $class );
}

sub lg_link {
    my ( $query, $text ) = @_;
    return '<a href="' . pq_html( lg_url() . $query ) . '">' . pq_html($text) . '</a>';
}

sub lg_members_dir {
    my ($dir) = @_;
    return $MembersDir ne q{} ? $MembersDir : "$dir/members";
}

sub lg_session_id {
    my $cookies = defined $ENV{HTTP_COOKIE} ? $ENV{HTTP_COOKIE} : q{};
    my ($id) = $cookies =~ /(?:\A|;\s*)\Q$LG_COOKIE\E=([0-9a-f]{32})(?:;|\s|\z)/;
    return $id;
}

# The logged-in member's session and account, or an empty list.
sub lg_current {
    my ($dir)   = @_;
    my $session = lg_find_session( $dir, lg_session_id() ) or return;
    my $account = lg_find_account( lg_read_accounts($dir), $session->{user} );
    return if !$account || $account->{state} ne 'active';
    return ( $session, $account );
}

sub lg_cookie {
    my ( $value, $max_age ) = @_;
    my $path
        = defined $ENV{SCRIPT_NAME} && $ENV{SCRIPT_NAME} =~ m{\A/[A-Za-z0-9._~/-]*\z}
        ? $ENV{SCRIPT_NAME}
        : q{/};
    my $secure = defined $ENV{HTTPS} && $ENV{HTTPS} =~ /\A(?:on|1)\z/i ? '; Secure' : q{};
    return "$LG_COOKIE=$value; Max-Age=$max_age; Path=$path; HttpOnly; SameSite=Lax$secure";
}

# The form token of a logged-in form: bound to the session and the action.
sub lg_form_token {
    my ( $key, $session, $action ) = @_;
    return hmac_sha256_hex( "login-form|$session->{hash}|$action", $key );
}

# Seeing a password without script: the second button of a form sends it
# back to be shown again with what was typed in plain text (or hidden
# again), doing nothing else. $shown: the typed values to show, by field
# name, or undef. The form's own button comes first, so Enter still sends.
sub lg_shown {
    my ( $fields, @names ) = @_;
    return if !defined $fields->{show} || $fields->{show} ne '1';
    return { map { $_ => defined $fields->{$_} ? $fields->{$_} : q{} } @names };
}

sub lg_show_button {
    my ($shown) = @_;
    return $shown
        ? '<button type="submit" name="show" value="0" formnovalidate>Hide the password</button>'
        . "\n"
        : '<button type="submit" name="show" value="1" formnovalidate>Show the password</button>'
        . "\n";
}

# One password field; shown: as plain text holding what was typed.
sub lg_password_field {
    my ( $label, $name, $autocomplete, $shown, $hidden_values ) = @_;
    my $value = $shown ? $shown->{$name} : $hidden_values ? $hidden_values->{$name} : undef;
    return pq_field_html(
        $label, $shown ? 'text' : 'password', $name, $value,
        required     => 1,
        maxlength    => $MaxPasswordLength,
        autocomplete => $autocomplete
    );
}

sub lg_login_form_html {
    my ( $key, $who, $shown, $kept ) = @_;
    return lg_form_start('login')
        . pq_field_html(
        'User name or e-mail address', 'text', 'who', $who,
        required     => 1,
        maxlength    => 254,
        autocomplete => 'username'
        )
        . lg_password_field( 'Password', 'password', 'current-password', $shown, $kept )
        . pq_guard_fields( $key, 'login' )
        . "<button type=\"submit\">Log in</button>\n"
        . lg_show_button($shown)
        . "</form>\n" . '<p>'
        . lg_link( '?register=1', 'Become a member' )
        . ' &middot; '
        . lg_link( '?forgot=1', 'Forgotten your password?' )
        . "</p>\n";
}

# The notes above a form shown again: a refusal of pq_accept_post (a hash)
# brings its own box and status; texts are the visitor's mistakes.
sub lg_notes {
    my (@notes)   = @_;
    my ($refusal) = grep {ref} @notes;
    my $html      = ( $refusal ? $refusal->{html} : q{} ) . pq_notes_html( grep { !ref } @notes );
    return ( $refusal, $html );
}

sub lg_show_login {
    my ( $key, $status, $who, @notes ) = @_;
    my ( $refusal, $notes ) = lg_notes(@notes);
    pq_show_page(
        status  => $status,
        refusal => $refusal,
        title   => 'Members: log in',
        body    => $notes . lg_login_form_html( $key, $who ),
    );
    return;
}

# The form to change the password while logged in.
sub lg_change_form_html {
    my ( $key, $session, $shown, $kept ) = @_;
    return
          "<h2>Change your password</h2>\n"
        . lg_form_start('password')
        . pq_hidden_html( 'pq_form', lg_form_token( $key, $session, 'password' ) )
        . lg_password_field( 'Present password', 'current', 'current-password', $shown, $kept )
        . lg_new_password_fields( 'New password', $shown, $kept )
        . "<button type=\"submit\">Change the password</button>\n"
        . lg_show_button($shown)
        . "</form>\n";
}

sub lg_show_account {
    my ( $key, $session, $account, %opt ) = @_;
    my $members = pq_safe_url( $MembersUrl, lg_url() . '/' );
    my ( $refusal, $notes ) = lg_notes( @{ $opt{notes} || [] } );
    my ( $shown, $kept )    = @opt{qw(shown kept)};
    pq_show_page(
        status  => $opt{status},
        refusal => $refusal,
        title   => 'Members',
        body    => '<p>You are logged in as <strong>'
            . pq_html( $account->{user} )
            . "</strong>.</p>\n"
            . '<p><a href="'
            . pq_html($members)
            . "\">Go to the members' pages</a></p>\n"
            . lg_form_start( 'logout', 'pq-quiet' )
            . pq_hidden_html( 'pq_form', lg_form_token( $key, $session, 'logout' ) )
            . "<button type=\"submit\">Log out</button>\n</form>\n"
            . $notes
            . lg_change_form_html( $key, $session, $shown, $kept ),
    );
    return;
}

# pq_accept_post for the script's forms: undef to go on, else the refusal.
# Sign-ups count against the brake on posts from all visitors; log-ins,
# requests for a new password and new passwords never do (a crowd of
# strangers must not keep members out).
sub lg_accept {
    my ( $dir, $key, $form, $fields, $errors, $button, @limits ) = @_;
    return pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => $form,
        fields  => $fields,
        home    => $HomePageUrl,
        button  => $button,
        min_age => $FormMinSeconds,
        max_age => $FormMaxSeconds,
        errors  => $errors,
        $form eq 'register'
        ? ( global => [ $MaxPostsGlobal, $GlobalWindowSeconds, $GlobalLimitMessage ] )
        : (),
        limits => \@limits,
    );
}

# The brake on wrong passwords of the members' log-in (lib/logins.pl),
# for what was typed as the name.
sub lg_login_limits {
    my ( $dir, $who ) = @_;
    return (
        dir        => $dir,
        scope      => 'member',
        typed      => $who,
        max_client => $MaxLoginsPerClient,
        max_typed  => $MaxLoginsPerAccount,
        max_all    => $MaxLoginsAll,
        window     => $LoginWindowSeconds,
        message    => $LoginLimitMessage,
    );
}

# The limits on requests that send a mail: per visitor and per address.
sub lg_mail_limits {
    my ($address) = @_;
    return (
        {   name    => 'requests',
            id      => pq_client_net(),
            max     => $MaxRequestsPerClient,
            window  => $RateWindowSeconds,
            message => $RateLimitMessage,
        },
        {   name    => 'mails',
            id      => pq_mailbox_key($address),
            max     => $MaxMailsPerAddress,
            window  => $RateWindowSeconds,
            message => $RateLimitMessage,
        }
    );
}

# The hash a failed look-up is checked against, so that an unknown name
# costs the same time as a wrong password. Made once, by the same method
# as real hashes.
sub lg_dummy_hash {
    my ($dir) = @_;
    my $path  = "$dir/dummy-hash";
    my $hash  = pq_read_file($path);
    return $hash if $hash =~ /\A\$/ && !pq_password_outdated($hash);
    return pq_rewrite_file(
        $path,
        sub {
            return $_[0] =~ /\A\$/ && !pq_password_outdated( $_[0] )
                ? $_[0]
                : pq_hash_password( unpack 'H*', pq_random_bytes(16) );
        }
    );
}

# A hash of an older method or cost is replaced by today's once its
# password has been typed right. The log-in goes on whatever happens here.
sub lg_rehash {
    my ( $dir, $account, $password ) = @_;
    my ( $user, $old ) = @{$account}{qw(user hash)};
    my $new = pq_hash_password($password);
    my $ok  = eval {
        lg_change_accounts(
            $dir,
            sub {
                my $now = lg_find_account( $_[0], $user );
                return 0 if !$now || $now->{hash} ne $old;
                $now->{hash} = $new;
                return 1;
            }
        );
        1;
    };
    pq_log('member password hash could not be renewed') if !$ok;
    return;
}

sub lg_login {
    my ( $dir, $key, $fields ) = @_;
    my $who      = pq_trim( $fields->{who} );
    my $password = defined $fields->{password} ? $fields->{password} : q{};
    if ( defined $fields->{show} ) {
        pq_show_page(
            title => 'Members: log in',
            body  => lg_login_form_html(
                $key, $who,
                lg_shown( $fields, 'password' ),
                { password => $password }
            ),
        );
        return;
    }
    my @errors;
    push @errors, 'Please enter your user name or e-mail address.' if $who eq q{};
    push @errors, 'Please enter your password.'                    if $password eq q{};
    my $refusal = lg_accept( $dir, $key, 'login', $fields, \@errors, 'Log in' )
        || pq_login_check( lg_login_limits( $dir, $who ) );
    if ($refusal) {
        lg_show_login( $key, undef, $who, $refusal );
        return;
    }
    my $account = lg_find_account( lg_read_accounts($dir), $who );
    my $long    = length $password > $MaxPasswordLength;

    # An account not activated yet has no password (one signed up before
    # the password was chosen behind the link may hold one: it does not
    # count either); it costs the same work.
    my $real  = $account && !$long && $account->{hash} ne q{} && $account->{state} eq 'active';
    my $right = pq_check_password( $long ? q{} : $password,
        $real ? $account->{hash} : lg_dummy_hash($dir) );
    $right = 0 if !$real;
    if ( !$right ) {
        pq_login_failed( lg_login_limits( $dir, $who ) );
        pq_log('member login refused');
        lg_show_login( $key, 403, $who,
            'That user name (or e-mail address) and password do not match. Please try again.' );
        return;
    }
    lg_rehash( $dir, $account, $password ) if pq_password_outdated( $account->{hash} );
    my $seconds = 3600 * ( $SessionHours > 0 ? $SessionHours : 12 );
    my $id      = lg_new_session( $dir, $account->{user}, $seconds );
    pq_redirect( pq_safe_url( $MembersUrl, lg_url() . '/' ),
        'Set-Cookie' => lg_cookie( $id, $seconds ) );
    return;
}

sub lg_logout {
    my ( $dir, $key, $fields ) = @_;
    my ($session) = lg_current($dir);
    if ($session) {
        pq_fail(
            403,
            'This form is out of date. Please reload the page and try again.',
            'logout without its form token'
        ) if !pq_equal( $fields->{pq_form}, lg_form_token( $key, $session, 'logout' ) );
        lg_end_sessions( $dir, sub { pq_equal( $_[0], $session->{hash} ) } );
    }
    pq_respond(
        200,
        pq_page(
            title => 'Members: log in',
            body  => "<p>You are logged out.</p>\n" . lg_login_form_html( $key, q{} )
        ),
        'Set-Cookie' => lg_cookie( 'deleted', 0 )
    );
    return;
}

sub lg_register_form {
    my ( $key, $in, @notes ) = @_;
    my $list = q{};
    if ( $MaillistDir ne q{} ) {
        $list
            = '<p><input type="checkbox" id="maillist" name="maillist" value="1"'
            . ( $in->{maillist} ne q{} ? ' checked' : q{} )
            . '> <label for="maillist" style="display:inline">Add me to the mailing list</label></p>'
            . "\n";
    }
    my ( $refusal, $notes ) = lg_notes(@notes);
    pq_show_page(
        refusal => $refusal,
        title   => 'Become a member',
        body    => $notes
            . lg_form_start('register')
            . pq_field_html(
            'User name', 'text', 'user', $in->{user},
            required     => 1,
            maxlength    => 32,
            autocomplete => 'username'
            )
            . pq_field_html(
            'E-mail address', 'email', 'email', $in->{email},
            required     => 1,
            maxlength    => 254,
            autocomplete => 'email'
            )
            . '<p>We mail you a link: you choose your password when you open it.</p>' . "\n"
            . '<p><input type="checkbox" id="agree" name="agree" value="1" required'
            . ( $in->{agree} ne q{} ? ' checked' : q{} )
            . '> <label for="agree" style="display:inline">I accept the '
            . lg_link( '?agreement=1', 'membership terms' )
            . ".</label></p>\n"
            . $list
            . pq_guard_fields( $key, 'register' )
            . "<button type=\"submit\">Become a member</button>\n</form>\n",
    );
    return;
}

# The two fields of a new password (typed twice): empty, or holding what
# was typed when the visitor asked to see it ($shown) or hid it again.
sub lg_new_password_fields {
    my ( $label, $shown, $kept ) = @_;
    return lg_password_field( "$label ($MinPasswordLength to $MaxPasswordLength characters)",
        'password', 'new-password', $shown, $kept )
        . lg_password_field( 'The same password again', 'password2', 'new-password', $shown, $kept )
        . '<p>Any characters, spaces too; a few words you will remember make a good one. '
        . "Passwords that are easy to guess are refused.</p>\n";
}

# The form behind a mailed link that chooses a password: the link's token
# and the new password twice.
sub lg_token_password_form {
    my ( $action, $token, $label, $button, $shown, $kept ) = @_;
    return
          lg_form_start($action)
        . pq_hidden_html( 'token', $token )
        . lg_new_password_fields( $label, $shown, $kept )
        . "<button type=\"submit\">$button</button>\n"
        . lg_show_button($shown)
        . "</form>\n";
}

# Whether the password is on the list of easily guessed ones kept at the
# end of this script (POD, never compiled): read only when a password is
# chosen.
sub lg_common_password {
    my ($password) = @_;
    my $want = lc $password;
    open my $fh, '<', pq_script_file() or return 0;
    my $in = 0;
    while ( my $line = <$fh> ) {
        if ( !$in ) {
            $in = 1 if $line =~ /\A=begin pq-common-passwords/;
            next;
        }
        last if $line =~ /\A=end pq-common-passwords/;
        chomp $line;
        if ( $line eq $want ) {
            close $fh;
            return 1;
        }
    }
    close $fh;
    return 0;
}

# How many passwords that list holds (for the check page).
sub lg_common_count {
    open my $fh, '<', pq_script_file() or return 0;
    my ( $in, $count ) = ( 0, 0 );
    while ( my $line = <$fh> ) {
        if ( !$in ) { $in = $line =~ /\A=begin pq-common-passwords/; next }
        last     if $line =~ /\A=end pq-common-passwords/;
        $count++ if $line =~ /\S/;
    }
    close $fh;
    return $count;
}

sub lg_password_problems {
    my ( $password, $again, $user ) = @_;
    return "Please choose a password of at least $MinPasswordLength characters."
        if length $password < $MinPasswordLength;
    return "Your password is too long (at most $MaxPasswordLength characters)."
        if length $password > $MaxPasswordLength;
    return 'The two passwords differ. Please type the same password twice.' if $password ne $again;
    return 'Please choose a password that is not your user name.'
        if defined $user && lc $password eq lc $user;
    return 'That password is on a list of passwords that are easy to guess. Please choose another.'
        if lg_common_password($password);
    return;
}

my $LG_MAIL_FAILED = 'The mail could not be sent just now. Please press the button again in a '
    . 'little while; if it keeps failing, tell the site owner.';

# Sends a mail to a visitor; '' when it went, else the note for the form
# shown again (the reason goes to the log), so nothing typed is lost.
sub lg_mail {
    my ( $to, $subject, $body ) = @_;
    my $sent = eval {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => lg_from(),
            from_name => "$SiteName members",
            to        => $to,
            subject   => $subject,
            body      => $body,
        );
    };
    return q{} if $sent;
    my $err = $@;
    pq_log( 'mail not sent: ' . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) );
    return $LG_MAIL_FAILED;
}

sub lg_register {
    my ( $dir, $key, $fields ) = @_;
    my $in     = pq_form_input( $fields, [qw(user email agree maillist)] );
    my @errors = grep { defined && $_ ne q{} } (
          $in->{user} eq q{} ? 'Please choose a user name.'
        : $in->{user} !~ /\A[A-Za-z0-9][A-Za-z0-9._-]{2,31}\z/
        ? 'A user name has 3 to 32 letters, digits, dots, hyphens or underscores, '
            . 'and starts with a letter or a digit.'
        : q{},
        pq_email_problem(
            $in->{email}, 'Your e-mail address',
            required => 'Please enter your e-mail address.',
            invalid  => 'That e-mail address does not look right. Please check it.'
        ),
        $in->{agree} ne q{} ? q{}
        : 'Please read the membership terms and tick the box to accept them.',
    );
    my $refusal = lg_accept(
        $dir, $key, 'register', $fields, \@errors,
        'Become a member',
        lg_mail_limits( $in->{email} )
    );
    if ($refusal) {
        lg_register_form( $key, $in, $refusal );
        return;
    }

    my $expiry = time - 3600 * $ConfirmHours;
    my $taken  = q{};
    my $other;
    lg_change_accounts(
        $dir,
        sub {
            my ($accounts) = @_;

            # Accounts never activated make way once their link has expired.
            @{$accounts} = grep { $_->{state} eq 'active' || $_->{created} > $expiry } @{$accounts};
            my $same_user = lg_find_account( $accounts, $in->{user} );
            my ($same_mail) = grep { lc $_->{email} eq lc $in->{email} } @{$accounts};

            # The same sign-up again, while it waits: a new link, nothing
            # else changes (there is no password yet to replace).
            return 0
                if $same_mail
                && $same_user
                && $same_user == $same_mail
                && $same_mail->{state} eq 'pending';
            if ( $same_mail && $same_mail->{state} eq 'active' ) {
                $other = $same_mail;
                return 0;
            }
            if ( $same_user && ( !$same_mail || $same_user != $same_mail ) ) {
                $taken = 1;
                return 0;
            }

            # A sign-up of this address under another name, never
            # activated, gives way: nobody could use it.
            @{$accounts} = grep { !$same_mail || $_ != $same_mail } @{$accounts};
            push @{$accounts},
                {
                user    => $in->{user},
                email   => $in->{email},
                hash    => q{},
                state   => 'pending',
                created => time,
                list    => $in->{maillist} ne q{} && $MaillistDir ne q{} ? 1 : 0,
                };
            return 1;
        }
    );
    if ($taken) {
        lg_register_form( $key, $in, 'That user name is taken. Please choose another.' );
        return;
    }
    my $url = lg_url();
    my $failed;
    if ($other) {

        # The page does not tell that the address has an account; the mail
        # to that address does.
        $failed = lg_mail(
            $in->{email},
            "Your account at $SiteName",
            "Someone, probably you, asked for a new account at $SiteName with this address.\n"
                . "This address has an account already, with the user name $other->{user}.\n\n"
                . "To log in, open\n$url\n\n"
                . "Forgotten your password? Choose a new one at\n$url?forgot=1\n"
        );
    }
    else {
        my $token = lg_new_token( $dir, 'confirm', $in->{user}, 3600 * $ConfirmHours, 1 );
        my $body
            = "Welcome to $SiteName, $in->{user}.\n\n"
            . "To activate your account, open this link within $ConfirmHours hours,\n"
            . "choose your password there and press the button:\n$url?confirm=$token\n\n";
        $body .= "$LoginAdminMessage\n\n"
            if defined $LoginAdminMessage && $LoginAdminMessage ne q{};
        $body .= "If you did not sign up, ignore this mail: the account is not activated\n"
            . "and has no password unless that button is pressed.\n";
        $failed = lg_mail( $in->{email}, "Please activate your account at $SiteName", $body );
    }
    if ( $failed ne q{} ) {
        lg_register_form( $key, $in, $failed );
        return;
    }
    pq_show_page(
        title => 'Please check your mail',
        body  => '<p>Thank you. A mail is on its way to <strong>'
            . pq_html( $in->{email} )
            . '</strong>. Open the link in it, choose your password there and press the '
            . "button to activate your account (the link works for $ConfirmHours hours).</p>\n"
            . "<p>No mail? Look in the spam folder, or sign up again.</p>\n",
    );
    return;
}

# The mailing list script in $MaillistDir (a relative path is taken from
# this script's folder).
sub lg_list_script {
    my $script = $MaillistDir;
    $script = pq_script_dir() . "/$script" if $script !~ m{\A/};
    $script .= '/' if $script !~ m{/\z};
    return $script . 'maillist.cgi';
}

# Runs the mailing list script from the command line with $option and
# $input on its standard input: (exit status, its standard output), or
# (undef, why). It runs as from a shell; it finds its data folder from
# its own place on the disk, as it does for a web request, and takes its
# own lock.
sub lg_run_list {
    my ( $option, $input ) = @_;
    my $script = lg_list_script();
    return ( undef, "no mailing list script at $script" ) if !-f $script;
    my $perl = pq_clean_path($^X);
    return ( undef, "cannot tell where perl is ($^X)" ) if !defined $perl;

    # A list script whose #! line asks for taint mode must be started in it.
    my $taint = ${^TAINT};
    if ( !$taint && open my $fh, '<', $script ) {
        my $first = <$fh>;
        $taint = defined $first && $first =~ /\A#!.*\s-[A-Za-z]*T/;
        close $fh;
    }
    pipe my $from, my $to  or return ( undef, "pipe: $!" );
    pipe my $back, my $out or return ( undef, "pipe: $!" );
    my $pid = fork;
    return ( undef, "fork: $!" ) if !defined $pid;

    if ( !$pid ) {
        close $to;
        close $back;
        open STDIN,  '<&', $from;
        open STDOUT, '>&', $out;
        delete @ENV{
            qw(GATEWAY_INTERFACE REQUEST_METHOD SCRIPT_FILENAME SCRIPT_NAME PATH_INFO
                PATH_TRANSLATED QUERY_STRING CONTENT_LENGTH CONTENT_TYPE HTTP_COOKIE)
        };
        exec {$perl} $perl, ( $taint ? '-T' : () ), $script, $option
            or do { require POSIX; POSIX::_exit(127) };
    }
    close $from;
    close $out;
    local $SIG{PIPE} = 'IGNORE';
    print {$to} $input;
    close $to;
    my $answer = do { local $/ = undef; <$back> };
    close $back;
    waitpid $pid, 0;
    return ( $? >> 8, defined $answer ? $answer : q{} );
}

# Adds a member to the mailing list in $MaillistDir. '' when the address
# is on the list, else why not.
sub lg_add_to_list {
    my ($address) = @_;
    my ( $status, $why ) = lg_run_list( '--add-subscriber', "$address\n" );
    return $why if !defined $status;
    return $status == 0 ? q{} : "the mailing list script failed (exit $status)";
}

sub lg_bad_confirm {
    pq_fail(
        404,
        'This link has expired or was used already. If your account is not active yet, '
            . 'please sign up again.',
        'unknown or used confirmation token'
    );
    return;
}

# The page behind the link in the welcome mail: the member chooses the
# password here, so only whoever reads that mail can.
sub lg_confirm_form {
    my ( $token, $user, $shown, $kept, @notes ) = @_;
    pq_show_page(
        title => 'Activate your account',
        body  => pq_notes_html(@notes)
            . '<p>Choose the password of your account <strong>'
            . pq_html($user)
            . '</strong> at '
            . pq_html($SiteName)
            . " and press the button to activate it.</p>\n"
            . lg_token_password_form(
            'confirm', $token, 'Password', 'Activate my account',
            $shown,    $kept
            ),
    );
    return;
}

sub lg_confirm {
    my ( $dir, $key, $fields ) = @_;
    my $token = lg_token_field( $fields, 'token' );
    my $user  = lg_use_token( $dir, 'confirm', $token, 1 );
    lg_bad_confirm() if !defined $user;
    my %typed = map { $_ => defined $fields->{$_} ? $fields->{$_} : q{} } qw(password password2);
    if ( defined $fields->{show} ) {
        lg_confirm_form( $token, $user, lg_shown( $fields, qw(password password2) ), \%typed );
        return;
    }
    my @problems = lg_password_problems( $typed{password}, $typed{password2}, $user );
    if (@problems) {
        lg_confirm_form( $token, $user, undef, undef, @problems );
        return;
    }

    # Hashed before the token is used and the lock taken: the slow part.
    my $hash = pq_hash_password( $typed{password} );
    lg_bad_confirm() if !defined lg_use_token( $dir, 'confirm', $token );
    my $account;
    lg_change_accounts(
        $dir,
        sub {
            $account = lg_find_account( $_[0], $user ) or return 0;
            return 0 if $account->{state} ne 'pending';
            $account->{state} = 'active';
            $account->{hash}  = $hash;
            return 1;
        }
    );
    pq_fail(
        404,
        'This account does not exist any more, or is active already. Please sign up again, '
            . 'or log in.',
        "no pending account $user"
    ) if !$account || $account->{hash} ne $hash;
    lg_drop_tokens( $dir, 'confirm', $user );
    my $note = q{};
    if ( $account->{list} && $MaillistDir ne q{} ) {
        my $why = lg_add_to_list( $account->{email} );
        if ( $why ne q{} ) {
            pq_log("member not added to the mailing list: $why");
            $note = ' We could not add you to the mailing list just now; '
                . 'you can join it from its own page.';
        }
        else {
            $note = ' You are on the mailing list too; its welcome mail tells how to leave it.';
        }
    }
    lg_show_login( $key, 200, $account->{user}, "Your account is active.$note Please log in." );
    return;
}

# The mail after every change of a password; a failure to send it is only
# logged (the change itself is done).
sub lg_mail_changed {
    my ( $account, $how ) = @_;
    my $url    = lg_url();
    my $failed = lg_mail(
        $account->{email},
        "Your password at $SiteName was changed",
        "The password of your account $account->{user} at $SiteName was changed just now\n"
            . "($how). Everyone who was logged in with the old one is logged out.\n\n"
            . "If you did this, nothing more needs doing. If you did not, choose a new\n"
            . "password at once at\n$url?forgot=1\n"
    );
    pq_log('the mail about a changed password was not sent') if $failed ne q{};
    return;
}

# Sets a member's new password: stores the hash, ends every session of the
# member and mails the account's address. The account, or undef.
sub lg_set_password {
    my ( $dir, $user, $hash, $how ) = @_;
    my $account;
    lg_change_accounts(
        $dir,
        sub {
            $account          = lg_find_account( $_[0], $user ) or return 0;
            $account->{hash}  = $hash;
            $account->{state} = 'active';
            return 1;
        }
    ) or return;
    lg_end_sessions( $dir, sub { $_[1] eq $user } );
    lg_drop_tokens( $dir, 'confirm', $user );
    lg_mail_changed( $account, $how );
    return $account;
}

# The change of password while logged in: the present password, then the
# new one twice. A wrong present password counts as a wrong log-in.
sub lg_change_password {
    my ( $dir, $key, $fields ) = @_;
    my ( $session, $account ) = lg_current($dir);
    if ( !$session ) {
        lg_show_login( $key, 403, q{}, 'Your login has ended. Please log in again.' );
        return;
    }
    pq_fail(
        403,
        'This form is out of date. Please reload the page and try again.',
        'password change without its form token'
    ) if !pq_equal( $fields->{pq_form}, lg_form_token( $key, $session, 'password' ) );
    my @names = qw(current password password2);
    my %typed = map { $_ => defined $fields->{$_} ? $fields->{$_} : q{} } @names;
    if ( defined $fields->{show} ) {
        lg_show_account(
            $key, $session, $account,
            shown => lg_shown( $fields, @names ),
            kept  => \%typed
        );
        return;
    }
    my $refusal = pq_login_check( lg_login_limits( $dir, $account->{user} ) );
    if ($refusal) {
        lg_show_account( $key, $session, $account, notes => [$refusal] );
        return;
    }
    my $long = length $typed{current} > $MaxPasswordLength;
    if ( $long || !pq_check_password( $typed{current}, $account->{hash} ) ) {
        pq_login_failed( lg_login_limits( $dir, $account->{user} ) );
        lg_show_account(
            $key, $session, $account,
            status => 403,
            notes  => ['Your present password is not right. The password was not changed.']
        );
        return;
    }
    my @problems = lg_password_problems( $typed{password}, $typed{password2}, $account->{user} );
    if (@problems) {
        lg_show_account( $key, $session, $account, notes => \@problems );
        return;
    }
    lg_set_password(
        $dir, $account->{user},
        pq_hash_password( $typed{password} ),
        'while logged in'
    ) or lg_bad_reset();
    my $seconds = 3600 * ( $SessionHours > 0 ? $SessionHours : 12 );
    my $id      = lg_new_session( $dir, $account->{user}, $seconds );
    pq_respond(
        200,
        pq_page(
            title => 'Members',
            body  => "<p>Your new password is saved, and a mail says so to your address. "
                . "Every other login of your account has ended.</p>\n" . '<p>'
                . lg_link( q{}, 'Back to your account' )
                . "</p>\n"
        ),
        'Set-Cookie' => lg_cookie( $id, $seconds )
    );
    return;
}

sub lg_forgot_form {
    my ( $key, $email, @notes ) = @_;
    my ( $refusal, $notes ) = lg_notes(@notes);
    pq_show_page(
        refusal => $refusal,
        title   => 'Forgotten password',
        body    => $notes
            . '<p>Type the e-mail address of your account: we send it a link to choose a new '
            . "password.</p>\n"
            . lg_form_start('forgot')
            . pq_field_html(
            'E-mail address', 'email', 'email', $email,
            required     => 1,
            maxlength    => 254,
            autocomplete => 'email'
            )
            . pq_guard_fields( $key, 'forgot' )
            . "<button type=\"submit\">Send me the link</button>\n</form>\n",
    );
    return;
}

sub lg_forgot {
    my ( $dir, $key, $fields ) = @_;
    my $email   = pq_trim( $fields->{email} );
    my $problem = pq_email_problem(
        $email, 'Your e-mail address',
        required => 'Please enter the e-mail address of your account.',
        invalid  => 'That e-mail address does not look right. Please check it.'
    );
    my $refusal = lg_accept(
        $dir, $key, 'forgot', $fields,
        [ $problem ne q{} ? $problem : () ],
        'Send me the link',
        lg_mail_limits($email)
    );
    if ($refusal) {
        lg_forgot_form( $key, $email, $refusal );
        return;
    }
    my ($account) = grep { lc $_->{email} eq lc $email } @{ lg_read_accounts($dir) };
    my $url = lg_url();

    # A mail goes to the address either way, so the answer and its time
    # are the same whether or not it has an account.
    my $failed;
    if ($account) {
        my $token = lg_new_token( $dir, 'reset', $account->{user}, 60 * $ResetMinutes );
        $failed = lg_mail(
            $email,
            "A new password for $SiteName",
            "Someone, probably you, asked for a new password for the account "
                . "$account->{user} at $SiteName.\n\n"
                . "To choose one, open this link within $ResetMinutes minutes:\n"
                . "$url?reset=$token\n\n"
                . "If you did not ask, ignore this mail: your password stays as it is.\n"
        );
    }
    else {
        $failed = lg_mail(
            $email,
            "A new password for $SiteName",
            "Someone, probably you, asked for a new password at $SiteName for this address,\n"
                . "but no account has this address. To become a member, open\n$url?register=1\n\n"
                . "If you did not ask, ignore this mail.\n"
        );
    }
    if ( $failed ne q{} ) {
        lg_forgot_form( $key, $email, $failed );
        return;
    }
    pq_show_page(
        title => 'Please check your mail',
        body  => '<p>A mail is on its way to <strong>'
            . pq_html($email)
            . "</strong> with what to do next. The link in it works for $ResetMinutes minutes.</p>\n",
    );
    return;
}

sub lg_reset_form {
    my ( $token, $shown, $kept, @notes ) = @_;
    pq_show_page(
        title => 'Choose a new password',
        body  => pq_notes_html(@notes)
            . lg_token_password_form(
            'reset', $token, 'New password', 'Save the new password',
            $shown,  $kept
            ),
    );
    return;
}

sub lg_bad_reset {
    pq_fail(
        404,
        'This link has expired or was used already. Please ask for a new one.',
        'unknown or used reset token'
    );
    return;
}

sub lg_reset {
    my ( $dir, $key, $fields ) = @_;
    my $token    = defined $fields->{token}     ? $fields->{token}     : q{};
    my $password = defined $fields->{password}  ? $fields->{password}  : q{};
    my $again    = defined $fields->{password2} ? $fields->{password2} : q{};
    my $user     = lg_use_token( $dir, 'reset', $token, 1 );
    lg_bad_reset() if !defined $user;
    if ( defined $fields->{show} ) {
        lg_reset_form(
            $token,
            lg_shown( $fields, qw(password password2) ),
            { password => $password, password2 => $again }
        );
        return;
    }
    my @problems = lg_password_problems( $password, $again, $user );
    if (@problems) {
        lg_reset_form( $token, undef, undef, @problems );
        return;
    }
    my $hash = pq_hash_password($password);
    lg_bad_reset() if !defined lg_use_token( $dir, 'reset', $token );
    lg_set_password( $dir, $user, $hash, 'through the link to choose a new password' )
        or lg_bad_reset();
    lg_show_login( $key, 200, $user,
        'Your new password is saved, and a mail says so to your address. Please log in.' );
    return;
}

my %LG_TYPES = (
    html => 'text/html; charset=UTF-8',
    htm  => 'text/html; charset=UTF-8',
    txt  => 'text/plain; charset=UTF-8',
    css  => 'text/css',
    js   => 'text/javascript',
    png  => 'image/png',
    jpg  => 'image/jpeg',
    jpeg => 'image/jpeg',
    gif  => 'image/gif',
    webp => 'image/webp',
    svg  => 'image/svg+xml',
    ico  => 'image/x-icon',
    pdf  => 'application/pdf',
    mp3  => 'audio/mpeg',
    mp4  => 'video/mp4',
    zip  => 'application/zip',
);

# The bar at the top of every members' page the script serves: who is
# logged in, and a button to log out. Its style is its own, so it looks
# the same on any page.
sub lg_member_bar {
    my ( $key, $session, $account ) = @_;
    return
          '<div class="pq-member-bar" style="margin:0;padding:.3em .8em;font:14px/1.6 sans-serif;'
        . 'background:#f2f2f2;color:#202020;border-bottom:1px solid #c8c8c8;text-align:right">'
        . 'Logged in as <strong>'
        . pq_html( $account->{user} )
        . '</strong> '
        . lg_form_start( 'logout', 'pq-quiet' )
        =~ s/<form\b/<form style="display:inline;margin:0"/r
        . pq_hidden_html( 'pq_form', lg_form_token( $key, $session, 'logout' ) )
        . '<button type="submit" style="font:inherit;margin:0 0 0 .5em;padding:0 .6em">Log out</button>'
        . "</form></div>\n";
}

# $bar inserted in a page's bytes: just after its <body> tag, else after
# the document type, else at the start.
sub lg_with_bar {
    my ( $page, $bar ) = @_;
    utf8::encode($bar);
    return $page if $page =~ s/(<body\b[^>]*>)/$1\n$bar/i;
    return $page if $page =~ s/(\A\s*<!DOCTYPE[^>]*>)/$1\n$bar/i;
    return $bar . $page;
}

# Serves a file of the members' folder: the path after the script's
# address (login.cgi/news/june.html) or ?page=news/june.html. Names are
# plain (letters, digits, dot, hyphen, underscore, not starting with a
# dot), so no path leaves the folder or reaches a hidden file.
sub lg_serve_page {
    my ( $dir, $key, $path ) = @_;
    my ( $session, $account ) = lg_current($dir);
    if ( !$session ) {
        lg_show_login( $key, 403, q{}, "Please log in to see the members' pages." );
        return;
    }
    $path =~ s{\A/+}{};
    $path .= 'index.html' if $path eq q{} || $path =~ m{/\z};
    my @parts = split m{/}, $path, -1;
    my $root  = lg_members_dir($dir);
    pq_make_folders( $root, 1 ) if $MembersDir eq q{};
    pq_fail( 404, 'There is no such page.', "bad member path '$path'" )
        if @parts > 20 || grep { !/\A[A-Za-z0-9_][A-Za-z0-9._-]{0,100}\z/ } @parts;
    my $file  = join '/', $root, @parts;
    my ($ext) = $parts[-1] =~ /\.([A-Za-z0-9]+)\z/;
    my $type  = defined $ext ? $LG_TYPES{ lc $ext } : undef;
    pq_fail( 404, 'There is no such page.', "no member file $file" ) if !-f $file || !defined $type;
    open my $fh, '<:raw', $file or pq_fail( 404, 'There is no such page.', "open $file: $!" );
    binmode STDOUT;

    # A page (not too big to hold) gets the log-out bar.
    my $page;
    if ( $type =~ m{\Atext/html} && -s $fh < 4_000_000 ) {
        $page = do { local $/ = undef; <$fh> };
        $page
            = lg_with_bar( defined $page ? $page : q{}, lg_member_bar( $key, $session, $account ) );
    }
    print {*STDOUT} "Status: 200 OK\r\nContent-Type: $type\r\n"
        . 'Content-Length: '
        . ( defined $page ? length $page : -s $fh ) . "\r\n"
        . "Cache-Control: private, no-store\r\nX-Content-Type-Options: nosniff\r\n"
        . "X-Frame-Options: SAMEORIGIN\r\nReferrer-Policy: same-origin\r\n\r\n";

    print {*STDOUT} $page if defined $page && pq_method() ne 'HEAD';

    # In pieces, so that a large file (a video, a PDF) is not held in memory.
    if ( !defined $page && pq_method() ne 'HEAD' ) {
        my $piece;
        print {*STDOUT} $piece while read $fh, $piece, 65_536;
    }
    close $fh;
    return;
}

sub lg_token_field {
    my ( $fields, $name ) = @_;
    my $token = defined $fields->{$name} ? $fields->{$name} : q{};
    return $token if $token =~ /\A[0-9a-f]{32}\z/;
    pq_fail(
        400,
        'This link is incomplete. Please copy the whole link from the mail.',
        'malformed token'
    );
    return;
}

sub lg_data_dir {
    return pq_data_dir( $DataDir, 'login' );
}

# Asks this server for the Members URL without a session, as a stranger
# would: a page that answers 200 is readable by anyone.
sub lg_check_members_url_row {
    my $members = $MembersUrl;
    my $ours    = lg_url() . '/';
    my $advice
        = "Set the Members URL to $ours in Perl-qorver, make the script again and put the "
        . 'members\' pages into the members\' folder (step 4 of the read-me): the script then '
        . 'serves them to members who are logged in, and to nobody else.';
    return [ 'problem', "Members' pages", "There is no Members URL. $advice" ]
        if $members !~ m{\Ahttps?://}i;
    my ( $answer, $why ) = pq_check_ask_server($members);
    my ($status) = defined $answer ? $answer =~ m{\AHTTP/1\.[01] ([0-9]{3})} : ();
    if ( defined $status && $status eq '200' ) {
        return [
            'problem',
            "Members' pages",
            "Anyone can read $members: the check asked for it without logging in and got the "
                . "page. $advice"
        ];
    }
    if ( index( $members, $ours ) == 0 ) {
        return [
            'ok',
            "Members' pages",
            "Members go to $members, which the script serves only to members who are logged in"
                . ( defined $status ? " (without a log-in it answered $status)." : q{.} )
        ];
    }
    return [
        'note',
        "Members' pages",
        "Members go to $members, which this script does not serve; "
            . (
            defined $status
            ? "without a log-in it answered $status. "
            : "whether strangers can read it could not be tested ($why). "
            )
            . 'Unless the server itself closes it, anyone who knows the address can read it. '
            . $advice
    ];
}

# Asks the mailing list script, run just as a new member's hand-off runs
# it, which data folder it uses: the list members are added to must be the
# one its owner sees.
sub lg_check_list_rows {
    my $list = lg_list_script();
    return [
        'problem',
        'Mailing list',
        'There is no mailing list script at '
            . pq_data_place($list)
            . ', so members cannot be added to the list. '
            . 'Correct the mailing list path in Perl-qorver, or upload maillist.cgi there.'
        ]
        if !-f $list;
    my ( $status, $answer ) = lg_run_list( '--data-folder', q{} );
    my ( $dir, $how, $others ) = split /\n/, defined $answer ? $answer : q{};
    return [
        'problem',
        'Mailing list',
        'The mailing list script at '
            . pq_data_place($list)
            . ' did not say where its list is ('
            . ( defined $status ? "exit $status" : $answer )
            . '), so members who ask may not reach it. Make the mailing list script again '
            . 'with this version of Perl-qorver and upload it, then look at its check page.'
        ]
        if !defined $status || $status != 0 || !defined $dir || $dir !~ m{\A/};
    return [
        'problem',
        'Mailing list',
        'The mailing list keeps data in more than one folder, so members may land on a list '
            . 'its owner does not see: its check page (maillist.cgi?check=1) tells which.'
        ]
        if defined $others && $others =~ /\A[0-9]+\z/ && $others > 0;
    return [
        'ok',
        'Mailing list',
        'New members who ask for it are added to the list of '
            . pq_data_place($list)
            . ', whose subscribers are in '
            . pq_data_place($dir)
            . ' (the list the mailing list\'s own admin page shows).'
    ];
}

# The owner's check page, login.cgi?check=1.
sub lg_check_page {
    my ( $dir, $fields ) = @_;
    lg_from();
    my @rows;
    push @rows,
        [
        'problem',
        'Login URL',
        'The address of the script ($LoginUrl) is not a plain web address, so its forms and the '
            . 'links in the mails lead nowhere. Correct the Login URL in Perl-qorver and make '
            . 'the script again.'
        ]
        if lg_url() !~ m{\Ahttps?://}i;
    my $members = lg_members_dir($dir);
    push @rows,
        -d $members
        ? [ 'ok', "Members' pages", 'The members\' folder is ' . pq_data_place($members) . '.' ]
        : [
        'problem',
        "Members' pages",
        'The members\' folder '
            . pq_data_place($members)
            . ' does not exist yet: make it and put the members\' '
            . 'pages (an index.html first) into it.'
        ];
    push @rows, lg_check_members_url_row();
    my $eula = pq_script_dir() . '/login.eula';
    push @rows,
        -r $eula
        ? [ 'ok', 'Membership terms', 'login.eula is beside the script.' ]
        : [
        'problem',
        'Membership terms',
        'login.eula is not beside the script: the sign-up form links to it. Upload it to the '
            . 'folder of login.cgi.'
        ];

    push @rows, lg_check_list_rows() if $MaillistDir ne q{};
    push @rows,
        [
        'problem', 'Passwords',
        "\$MinPasswordLength is $MinPasswordLength and \$MaxPasswordLength is "
            . "$MaxPasswordLength: passwords should be allowed from 12 up to 128 characters, "
            . 'no shorter and no longer. Correct them in the settings of the script.'
        ]
        if $MinPasswordLength < 12 || $MaxPasswordLength > 128 || $MaxPasswordLength < 64;
    my $common = lg_common_count();
    push @rows,
        $common
        ? [
        'ok', 'Passwords',
        "$common easily guessed passwords are refused (the list at the end of the script)."
        ]
        : [
        'problem',
        'Passwords',
        'The list of easily guessed passwords at the end of the script is missing or cannot be '
            . 'read, so none is refused. Upload the script as Perl-qorver wrote it.'
        ];
    my $count = grep { $_->{state} eq 'active' } @{ lg_read_accounts($dir) };
    push @rows, [ 'note', 'Members', "$count active accounts." ];
    push @rows, pq_login_check_row($dir);
    pq_check_page(
        dir      => $dir,
        title    => 'Member Login check',
        sendmail => $SendmailPath,
        rows     => \@rows,
        fields   => $fields,
        self     => [ 'Login URL', $LoginUrl ],
        urls     => [ [ 'Members URL', $MembersUrl ] ],
    );
    return;
}

sub lg_main {

    # An unusable admin address goes to the log and the check page at once.
    lg_from();
    my $dir    = lg_data_dir();
    my $key    = pq_server_key($dir);
    my $method = pq_method();
    my $fields = pq_read_form(
        max_body         => 16_384,
        max_fields       => 16,
        max_field_length => 1000,
        read_seconds     => $FormReadSeconds
    );
    my $path = defined $ENV{PATH_INFO} ? $ENV{PATH_INFO} : q{};
    if ( exists $fields->{check} && $path eq q{} ) {
        lg_check_page( $dir, $fields );
        return;
    }
    if ( $method ne 'POST' ) {
        if ( $path ne q{} || exists $fields->{page} ) {
            lg_serve_page( $dir, $key, $path ne q{} ? $path : $fields->{page} );
            return;
        }
        if ( exists $fields->{register} ) {
            lg_register_form( $key, { user => q{}, email => q{}, agree => q{}, maillist => q{} } );
            return;
        }
        if ( exists $fields->{forgot} ) {
            lg_forgot_form( $key, q{} );
            return;
        }
        if ( exists $fields->{confirm} ) {
            my $token = lg_token_field( $fields, 'confirm' );
            my $user  = lg_use_token( $dir, 'confirm', $token, 1 );
            lg_bad_confirm() if !defined $user;
            lg_confirm_form( $token, $user, undef, undef );
            return;
        }
        if ( exists $fields->{reset} ) {
            my $token = lg_token_field( $fields, 'reset' );
            lg_bad_reset() if !defined lg_use_token( $dir, 'reset', $token, 1 );
            lg_reset_form( $token, undef, undef );
            return;
        }
        if ( exists $fields->{agreement} ) {
            pq_show_agreement( 'login.eula', 'membership terms' );
            return;
        }
        my ( $session, $account ) = lg_current($dir);
        if ($session) { lg_show_account( $key, $session, $account ) }
        else          { lg_show_login( $key, 200, q{} ) }
        return;
    }
    my $action = defined $fields->{action} ? $fields->{action} : q{};
    if    ( $action eq 'login' )    { lg_login( $dir, $key, $fields ) }
    elsif ( $action eq 'logout' )   { lg_logout( $dir, $key, $fields ) }
    elsif ( $action eq 'register' ) { lg_register( $dir, $key, $fields ) }
    elsif ( $action eq 'confirm' )  { lg_confirm( $dir, $key, $fields ) }
    elsif ( $action eq 'password' ) { lg_change_password( $dir, $key, $fields ) }
    elsif ( $action eq 'forgot' )   { lg_forgot( $dir, $key, $fields ) }
    elsif ( $action eq 'reset' )    { lg_reset( $dir, $key, $fields ) }
    else {
        pq_fail( 400, 'The form was not sent in the expected format.', "unknown action '$action'" );
    }
    return;
}

pq_run( \&lg_main );

# The owner's admin area, common to every kind that has one: the password
# chosen in the browser (first behind a one-time code that only someone
# with FTP access to the data folder can read), sessions kept on the
# server, single-use form tokens bound to the session and the action, the
# brake on wrong passwords (lib/logins.pl), and the choices the owner
# makes in the browser. Everything lives in the data folder, never in the
# script, so a newly made script uploaded over the old one keeps it all.
#
# Files in the data folder:
#   admin-password             the password's slow salted hash
#   admin-setup-<hex>.txt      the one-time code, while no password is set
#   admin-sessions             one line per open session
# and the counts of wrong passwords in the file of lib/logins.pl.
#   admin-settings             the owner's choices, "name TAB value" lines
use strict;
use warnings;
use Digest::SHA qw(hmac_sha256_hex sha256_hex);

my $PQ_ADMIN_MAX_PASSWORD = 128;
my $PQ_ADMIN_MIN_PASSWORD = 10;
my $PQ_ADMIN_MAX_SPENT    = 400;

# --- the password ------------------------------------------------------

sub pq_admin_hash {
    my ($dir) = @_;
    my $hash = pq_read_file("$dir/admin-password");
    $hash =~ s/\s+\z//;
    return $hash =~ /\A\$[A-Za-z0-9.\/\$=+,-]{20,300}\z/ ? $hash : q{};
}

# Stores a new hash and ends every session (a new password locks out
# whoever had the old one).
sub pq_admin_store_hash {
    my ( $dir, $hash ) = @_;
    pq_rewrite_file( "$dir/admin-password", sub { return "$hash\n" } );
    pq_rewrite_file( "$dir/admin-sessions", sub { return q{} } );
    return;
}

# '' when the new password may be used, else what is wrong with it.
sub pq_admin_password_problem {
    my ( $password, $again ) = @_;
    $password = q{} if !defined $password;
    return 'Please type the new password twice, the same both times.'
        if !defined $again || $password ne $again;
    return "The password must be at least $PQ_ADMIN_MIN_PASSWORD characters long."
        if length $password < $PQ_ADMIN_MIN_PASSWORD;
    return "The password must be at most $PQ_ADMIN_MAX_PASSWORD characters long."
        if length $password > $PQ_ADMIN_MAX_PASSWORD;
    return 'The password must not hold line breaks or other control characters.'
        if $password =~ /[\x00-\x1f\x7f]/;
    return q{};
}

# Checks a typed password against the stored hash. Over-long input is
# refused before any hashing, so it can neither cost the server seconds
# nor be cut short silently by the hash.
sub pq_admin_password_ok {
    my ( $dir, $password ) = @_;
    return 0 if !defined $password || length $password > $PQ_ADMIN_MAX_PASSWORD;
    my $stored = pq_admin_hash($dir);
    return 0 if !pq_check_password( $password, $stored );

    # A hash of an older method or cost is replaced by today's; sessions
    # stay open, and the log-in goes on whatever happens here.
    if ( pq_password_outdated($stored) ) {
        my $new = pq_hash_password($password);
        eval {
            pq_rewrite_file( "$dir/admin-password",
                sub { return $_[0] =~ /\A\Q$stored\E\s*\z/ ? "$new\n" : undef } );
            1;
        } or pq_log('admin password hash could not be renewed');
    }
    return 1;
}

# --- the one-time code -------------------------------------------------

# The path of the code file, or undef (lib/owner_code.pl keeps codes).
sub pq_admin_code_file {
    my ($dir) = @_;
    return pq_owner_code_file( $dir, 'admin-setup' );
}

# The one-time code (made on first use) and the name of its file.
sub pq_admin_setup_code {
    my ($dir) = @_;
    return pq_owner_code( $dir, 'admin-setup' );
}

sub pq_admin_code_matches {
    my ( $dir, $typed ) = @_;
    return pq_owner_code_matches( $dir, 'admin-setup', $typed );
}

# The other proof, for an owner whose FTP program cannot open the data
# folder: the name of a file to upload beside the script (random, kept in
# the data folder). Anyone may read the name on the setup page; only the
# owner can put a file there.
sub pq_admin_proof_name {
    my ($dir) = @_;
    my $line = pq_rewrite_file(
        "$dir/admin-proof",
        sub {
            my ($name) = $_[0] =~ /\A(perl-qorver-owner-[0-9a-f]{16}\.txt)\n?\z/;
            return defined $name
                ? "$name\n"
                : 'perl-qorver-owner-' . unpack( 'H*', pq_random_bytes(8) ) . ".txt\n";
        }
    );
    chomp $line;
    return $line;
}

# The uploaded proof file's path when it is there, else undef.
sub pq_admin_proof_file {
    my ($dir)  = @_;
    my ($name) = pq_read_file("$dir/admin-proof") =~ /\A(perl-qorver-owner-[0-9a-f]{16}\.txt)\n?\z/
        or return;
    my $path = pq_script_dir() . "/$name";
    return -f $path ? $path : undef;
}

# --- sessions ------------------------------------------------------------

# A session is a random id in an HttpOnly cookie; the server keeps only
# its hash with the time the session ends, the tokens already used and a
# note for the next page. Line: id-hash TAB ends TAB spent,nonces TAB note.
sub pq_admin_cookie_name {
    my ($scope) = @_;
    return "pq_${scope}_admin";
}

sub pq_admin_parse_sessions {
    my ( $bytes, $now ) = @_;
    my %sessions;
    for my $line ( split /\n/, $bytes ) {
        my ( $hash, $ends, $spent, $note ) = split /\t/, $line, -1;
        next if !defined $ends || $hash !~ /\A[0-9a-f]{64}\z/ || $ends !~ /\A[0-9]{1,12}\z/;
        next if $ends <= $now;
        $sessions{$hash} = {
            ends  => $ends,
            spent => [ grep {/\A[0-9a-f]{16}\z/} split /,/, defined $spent ? $spent : q{} ],
            note  => defined $note ? pq_unescape_field($note) : q{},
        };
    }
    return \%sessions;
}

sub pq_admin_join_sessions {
    my ($sessions) = @_;
    return join q{}, map {
        my $s = $sessions->{$_};
        "$_\t$s->{ends}\t"
            . join( q{,}, @{ $s->{spent} } ) . "\t"
            . pq_escape_field( $s->{note} ) . "\n"
    } sort keys %{$sessions};
}

# Changes the session file under its lock: $code gets the sessions (hash
# ref, expired ones gone) and may change them.
sub pq_admin_change_sessions {
    my ( $dir, $code ) = @_;
    my $now = time;
    my $result;
    pq_rewrite_file(
        "$dir/admin-sessions",
        sub {
            my $sessions = pq_admin_parse_sessions( $_[0], $now );
            $result = $code->($sessions);
            return pq_admin_join_sessions($sessions);
        }
    );
    return $result;
}

# Opens a session for $minutes and returns its cookie value (the id).
sub pq_admin_start_session {
    my ( $dir, $minutes ) = @_;
    my $id = unpack 'H*', pq_random_bytes(32);
    pq_admin_change_sessions(
        $dir,
        sub {
            my ($sessions) = @_;

            # A handful of sessions at most: the oldest give way.
            my @old = sort { $sessions->{$a}{ends} <=> $sessions->{$b}{ends} } keys %{$sessions};
            delete $sessions->{ shift @old } while @old > 9;
            $sessions->{ sha256_hex($id) }
                = { ends => time + 60 * $minutes, spent => [], note => q{} };
        }
    );
    return $id;
}

# The session of this request: { dir, key, scope, hash, ends, note }, or
# undef when the cookie names no open session.
sub pq_admin_session {
    my ( $dir, $key, $scope ) = @_;
    my $name     = pq_admin_cookie_name($scope);
    my $cookies  = defined $ENV{HTTP_COOKIE} ? $ENV{HTTP_COOKIE} : q{};
    my ($id)     = $cookies =~ /(?:\A|;\s*)\Q$name\E=([0-9a-f]{64})(?:;|\s|\z)/ or return;
    my $hash     = sha256_hex($id);
    my $sessions = pq_admin_parse_sessions( pq_read_file("$dir/admin-sessions"), time );
    my $s        = $sessions->{$hash} or return;
    return {
        dir   => $dir,
        key   => $key,
        scope => $scope,
        hash  => $hash,
        ends  => $s->{ends},
        note  => $s->{note}
    };
}

sub pq_admin_end_session {
    my ($session) = @_;
    pq_admin_change_sessions( $session->{dir}, sub { delete $_[0]{ $session->{hash} } } );
    return;
}

# A note for the session's next admin page ("The entry was deleted.").
sub pq_admin_set_note {
    my ( $session, $note ) = @_;
    pq_admin_change_sessions(
        $session->{dir},
        sub {
            my $s = $_[0]{ $session->{hash} } or return;
            $s->{note} = $note;
        }
    );
    return;
}

# The note left for this page, removed as it is read ('' for none).
sub pq_admin_take_note {
    my ($session) = @_;
    return q{} if $session->{note} eq q{};
    pq_admin_set_note( $session, q{} );
    my $note = $session->{note};
    $session->{note} = q{};
    return $note;
}

sub pq_admin_cookie {
    my ( $scope, $value, $max_age ) = @_;
    my $path
        = defined $ENV{SCRIPT_NAME} && $ENV{SCRIPT_NAME} =~ m{\A/[A-Za-z0-9._~/-]*\z}
        ? $ENV{SCRIPT_NAME}
        : q{/};
    my $secure = defined $ENV{HTTPS} && $ENV{HTTPS} =~ /\A(?:on|1)\z/i ? '; Secure' : q{};
    return pq_admin_cookie_name($scope)
        . "=$value; Max-Age=$max_age; Path=$path; HttpOnly; SameSite=Strict$secure";
}

# --- form tokens -----------------------------------------------------------

# A token for one admin form: good only in this session, for this action
# on this target ('' when there is none), and only once.
sub pq_admin_token {
    my ( $session, $action, $target ) = @_;
    $target = q{} if !defined $target;
    my $nonce = unpack 'H*', pq_random_bytes(8);
    return "$nonce."
        . hmac_sha256_hex( "pq-admin|$session->{scope}|$session->{hash}|$action|$target|$nonce",
        $session->{key} );
}

# Takes the posted token for $action on $target: '' when it is good (it is
# then spent), else 'missing', 'forged' or 'spent'.
sub pq_admin_take_token {
    my ( $session, $action, $target, $token ) = @_;
    $target = q{} if !defined $target;
    return 'missing' if !defined $token || $token eq q{};
    my ( $nonce, $mac ) = $token =~ /\A([0-9a-f]{16})\.([0-9a-f]{64})\z/ or return 'forged';
    my $want
        = hmac_sha256_hex( "pq-admin|$session->{scope}|$session->{hash}|$action|$target|$nonce",
        $session->{key} );
    return 'forged' if !pq_equal( $mac, $want );
    return pq_admin_change_sessions(
        $session->{dir},
        sub {
            my $s = $_[0]{ $session->{hash} } or return 'spent';
            return 'spent' if grep { $_ eq $nonce } @{ $s->{spent} };
            push @{ $s->{spent} }, $nonce;
            splice @{ $s->{spent} }, 0, @{ $s->{spent} } - $PQ_ADMIN_MAX_SPENT
                if @{ $s->{spent} } > $PQ_ADMIN_MAX_SPENT;
            return q{};
        }
    );
}

# pq_admin_take_token, ending the request with a 403 page when the token
# is not good.
sub pq_admin_require_token {
    my ( $session, $action, $target, $token ) = @_;
    my $problem = pq_admin_take_token( $session, $action, $target, $token );
    pq_fail(
        403,
        'This admin form is out of date or was used already. '
            . 'Please reload the admin page and try again.',
        "admin token $problem for $action"
    ) if $problem ne q{};
    return;
}

# A small POST form with one button: action, target (sent as "id"), the
# token for them, and any other hidden fields (hash ref).
sub pq_admin_button {
    my ( $session, $url, $action, $target, $label, $hidden, $class ) = @_;
    my $html
        = '<form class="'
        . ( $class || 'pq-admin' )
        . '" method="post" action="'
        . pq_html($url) . "\">\n"
        . '<input type="hidden" name="action" value="'
        . pq_html($action) . "\">\n";
    $html .= '<input type="hidden" name="id" value="' . pq_html($target) . "\">\n"
        if defined $target && $target ne q{};
    for my $name ( sort keys %{ $hidden || {} } ) {
        $html
            .= '<input type="hidden" name="'
            . pq_html($name)
            . '" value="'
            . pq_html( $hidden->{$name} ) . "\">\n";
    }
    return
          $html
        . '<input type="hidden" name="pq_admin" value="'
        . pq_html( pq_admin_token( $session, $action, $target ) ) . "\">\n"
        . '<button type="submit">'
        . pq_html($label)
        . "</button>\n</form>\n";
}

# --- the owner's choices ---------------------------------------------------

sub pq_admin_settings {
    my ($dir) = @_;
    my %value;
    for my $line ( split /\n/, pq_read_file("$dir/admin-settings") ) {
        my ( $name, $value ) = split /\t/, $line, 2;
        next if !defined $value || $name !~ /\A[a-z_]{1,40}\z/;
        $value{$name} = pq_unescape_field($value);
    }
    return \%value;
}

sub pq_admin_setting {
    my ( $dir, $name, $default ) = @_;
    my $value = pq_admin_settings($dir)->{$name};
    return defined $value ? $value : $default;
}

sub pq_admin_set_setting {
    my ( $dir, $name, $value ) = @_;
    die "bad admin setting name $name\n" if $name !~ /\A[a-z_]{1,40}\z/;
    pq_rewrite_file(
        "$dir/admin-settings",
        sub {
            my %value;
            for my $line ( split /\n/, $_[0] ) {
                my ( $n, $v ) = split /\t/, $line, 2;
                $value{$n} = $v if defined $v && $n =~ /\A[a-z_]{1,40}\z/;
            }
            $value{$name} = pq_escape_field($value);
            return join q{}, map {"$_\t$value{$_}\n"} sort keys %value;
        }
    );
    return;
}

# --- the gate: log-in, first password, log-out, new password --------------

sub pq_admin_notes {
    my (@notes) = @_;
    return join q{}, map { '<p class="pq-errors" role="alert">' . pq_html($_) . "</p>\n" } @notes;
}

sub pq_admin_login_page {
    my ( $gate, $status, @notes ) = @_;
    my $body
        = pq_admin_notes(@notes)
        . '<form method="post" action="'
        . pq_html( $gate->{url} )
        . "\" accept-charset=\"UTF-8\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"login\">\n"
        . (
        pq_admin_back( $gate->{back} ) ne q{}
        ? '<input type="hidden" name="back" value="' . pq_html( $gate->{back} ) . "\">\n"
        : q{}
        )
        . pq_field_html(
        'Admin password', 'password', 'password', undef,
        required     => 1,
        maxlength    => $PQ_ADMIN_MAX_PASSWORD,
        autocomplete => 'current-password'
        ) . "<button type=\"submit\">Log in</button>\n</form>\n";
    pq_show_page( status => $status, title => $gate->{title}, body => $body );
    return;
}

sub pq_admin_setup_page {
    my ( $gate, $status, @notes ) = @_;
    pq_admin_setup_code( $gate->{dir} );
    my $proof = pq_admin_proof_name( $gate->{dir} );
    my $body
        = pq_admin_notes(@notes)
        . "<p>No admin password has been chosen yet. To show that this is your "
        . "site, type the one-time code the script wrote into its data folder, "
        . '<code>'
        . pq_html( pq_data_place( $gate->{dir} ) )
        . '</code>: with your FTP program, open the file there whose name starts with '
        . '<code>admin-setup-</code> (the read-me tells how).</p>' . "\n"
        . '<p>If your FTP program cannot open that folder, upload instead an empty file '
        . 'named <code>'
        . pq_html($proof)
        . '</code> into the folder that holds this script, and leave the code empty.</p>' . "\n"
        . '<form method="post" action="'
        . pq_html( $gate->{url} )
        . "\" accept-charset=\"UTF-8\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"setup\">\n"
        . pq_field_html(
        'One-time code', 'text', 'code', undef,
        maxlength    => 40,
        autocomplete => 'off'
        )
        . pq_field_html(
        "New admin password (at least $PQ_ADMIN_MIN_PASSWORD characters)",
        'password', 'password', undef,
        required     => 1,
        maxlength    => $PQ_ADMIN_MAX_PASSWORD,
        autocomplete => 'new-password'
        )
        . pq_field_html(
        'The same password again', 'password', 'again', undef,
        required     => 1,
        maxlength    => $PQ_ADMIN_MAX_PASSWORD,
        autocomplete => 'new-password'
        ) . "<button type=\"submit\">Set the password</button>\n</form>\n";
    pq_show_page( status => $status, title => "$gate->{title}: choose a password", body => $body );
    return;
}

# The check page's row about the admin password. The row on the brake on
# wrong ones (pq_login_check_row) is the caller's, so that a page with
# more than one log-in names that file once.
sub pq_admin_check_row {
    my ( $dir, $admin_url ) = @_;
    return [ 'ok', 'Admin', 'An admin password is set.' ] if pq_admin_hash($dir) ne q{};
    return [ 'note', 'Admin',
              "No admin password has been chosen yet. Open $admin_url and type the one-time code "
            . 'from the file whose name starts with admin-setup- in the data folder.' ];
}

# The brake on wrong admin passwords and one-time codes: a 429 page when
# this attempt may not even be checked (lib/logins.pl).
sub pq_admin_limits {
    my ($gate) = @_;
    return (
        dir        => $gate->{dir},
        scope      => 'admin',
        max_client => $gate->{max_per_client},
        max_all    => $gate->{max_failures},
        window     => $gate->{window},
        message    => $gate->{limit_message},
    );
}

sub pq_admin_limit_attempt {
    my ($gate) = @_;
    my $refusal = pq_login_check( pq_admin_limits($gate) ) or return;
    pq_fail(
        429,
        $gate->{limit_message},
        "admin log-in: $refusal->{rule} limit reached",
        %{ $refusal->{headers} }
    );
    return;
}

sub pq_admin_count_failure {
    my ($gate) = @_;
    pq_login_failed( pq_admin_limits($gate) );
    return;
}

# A place in the admin area to return to after logging in ("entry=ID"),
# or '' when the value is not of that plain form.
sub pq_admin_back {
    my ($back) = @_;
    return defined $back && $back =~ /\A[a-z]{1,20}=[0-9A-Za-z-]{1,40}\z/ ? $back : q{};
}

sub pq_admin_open_session {
    my ( $gate, $back ) = @_;
    my $id = pq_admin_start_session( $gate->{dir}, $gate->{minutes} );
    $back = pq_admin_back($back);
    pq_redirect( $gate->{admin_url} . ( $back ne q{} ? "&$back" : q{} ),
        'Set-Cookie' => pq_admin_cookie( $gate->{scope}, $id, 60 * $gate->{minutes} ) );
    return;
}

sub pq_admin_setup {
    my ( $gate, $fields ) = @_;
    pq_admin_limit_attempt($gate);
    my $typed = defined $fields->{code} && $fields->{code} =~ /\S/;
    if ($typed
        ? !pq_admin_code_matches( $gate->{dir}, $fields->{code} )
        : !pq_admin_proof_file( $gate->{dir} )
        )
    {
        pq_admin_count_failure($gate);
        pq_log('admin setup refused: wrong one-time code');
        pq_admin_setup_page( $gate, 403,
            $typed
            ? 'That one-time code is not right. Copy it from the file in the data folder '
                . 'whose name starts with admin-setup-.'
            : 'Please type the one-time code, or upload the file named below first.' );
        return;
    }
    my $problem = pq_admin_password_problem( $fields->{password}, $fields->{again} );
    if ( $problem ne q{} ) {
        pq_admin_setup_page( $gate, 200, $problem );
        return;
    }
    my $hash = pq_hash_password( $fields->{password} );

    # Two setups at once: the first takes the code, the second finds it gone.
    my $done = pq_with_lock(
        "$gate->{dir}/admin-setup",
        sub {
            return 0 if pq_admin_hash( $gate->{dir} ) ne q{};
            my $file  = pq_admin_code_file( $gate->{dir} );
            my $proof = pq_admin_proof_file( $gate->{dir} );
            return 0
                if $typed
                ? !defined $file || !pq_admin_code_matches( $gate->{dir}, $fields->{code} )
                : !defined $proof;
            pq_admin_store_hash( $gate->{dir}, $hash );
            unlink grep {defined} $file, $proof, "$gate->{dir}/admin-proof";
            return 1;
        }
    );
    pq_fail(
        403,
        'The admin password has been chosen already. Please log in.',
        'admin setup raced another'
    ) if !$done;
    pq_log('admin password chosen in the browser');
    pq_admin_open_session($gate);
    return;
}

sub pq_admin_login {
    my ( $gate, $fields ) = @_;
    pq_admin_limit_attempt($gate);
    if ( !pq_admin_password_ok( $gate->{dir}, $fields->{password} ) ) {
        pq_admin_count_failure($gate);
        pq_log('admin login refused: wrong password');
        pq_admin_login_page( { %{$gate}, back => $fields->{back} },
            403, 'That password is not right.' );
        return;
    }
    pq_admin_open_session( $gate, $fields->{back} );
    return;
}

sub pq_admin_new_password {
    my ( $gate, $session, $fields ) = @_;
    pq_admin_require_token( $session, 'password', q{}, $fields->{pq_admin} );
    my $problem
        = pq_admin_password_ok( $gate->{dir}, $fields->{current} )
        ? pq_admin_password_problem( $fields->{password}, $fields->{again} )
        : 'Your present password is not right.';
    if ( $problem ne q{} ) {
        pq_admin_count_failure($gate)
            if $problem eq 'Your present password is not right.';
        pq_admin_set_note( $session, "The password was not changed. $problem" );
        pq_redirect( $gate->{admin_url} );
        return;
    }
    pq_admin_store_hash( $gate->{dir}, pq_hash_password( $fields->{password} ) );
    pq_log('admin password changed');
    my $id = pq_admin_start_session( $gate->{dir}, $gate->{minutes} );
    pq_admin_change_sessions(
        $gate->{dir},
        sub {
            my $s = $_[0]{ sha256_hex($id) } or return;
            $s->{note} = 'The new password is set. Every other admin login has ended.';
        }
    );
    pq_redirect( $gate->{admin_url},
        'Set-Cookie' => pq_admin_cookie( $gate->{scope}, $id, 60 * $gate->{minutes} ) );
    return;
}

# The admin forms every admin page ends with: a new password and log out.
sub pq_admin_footer {
    my ( $session, $url ) = @_;
    return
          "<details class=\"pq-admin-password\"><summary>Change the admin password</summary>\n"
        . '<form method="post" action="'
        . pq_html($url)
        . "\" accept-charset=\"UTF-8\">\n"
        . "<input type=\"hidden\" name=\"action\" value=\"password\">\n"
        . '<input type="hidden" name="pq_admin" value="'
        . pq_html( pq_admin_token( $session, 'password', q{} ) ) . "\">\n"
        . pq_field_html(
        'Present password', 'password', 'current', undef,
        required     => 1,
        maxlength    => $PQ_ADMIN_MAX_PASSWORD,
        autocomplete => 'current-password'
        )
        . pq_field_html(
        'New password', 'password', 'password', undef,
        required     => 1,
        maxlength    => $PQ_ADMIN_MAX_PASSWORD,
        autocomplete => 'new-password'
        )
        . pq_field_html(
        'The new password again', 'password', 'again', undef,
        required     => 1,
        maxlength    => $PQ_ADMIN_MAX_PASSWORD,
        autocomplete => 'new-password'
        )
        . "<button type=\"submit\">Change the password</button>\n</form>\n</details>\n"
        . pq_admin_button( $session, $url, 'logout', q{}, 'Log out', undef, 'pq-quiet' );
}

# The door to a kind's admin area. Call it for a GET with the admin
# parameter and for every POST whose action is an admin one (the actions
# it handles itself are login, setup, logout and password). It answers the
# request itself (the form to choose the first password, the log-in form,
# their results, the log-out) and returns undef; or it returns the open
# session, and the kind shows its admin page or makes its change (after
# pq_admin_require_token). Arguments:
#   dir, key, scope ('guestbook'), fields, url (the script's address),
#   admin_url (its admin page), title, minutes (session length),
#   max_per_client, max_failures (failed log-ins from all clients),
#   window (seconds), limit_message; back (optional, "name=value"): where
#   the log-in form returns to, e.g. "entry=ID" from a link in a mail;
#   sendmail (optional): the mail path for pq_check_watch_data, run once
#   the owner is logged in.
sub pq_admin_gate {
    my (%gate) = @_;
    $gate{minutes} = 30   if !$gate{minutes} || $gate{minutes} < 1;
    $gate{window}  = 3600 if !$gate{window};
    my $fields = $gate{fields};
    my $post   = pq_method() eq 'POST';
    my $action = $post && defined $fields->{action} ? $fields->{action} : q{};
    if ( pq_admin_hash( $gate{dir} ) eq q{} ) {
        if ( $action eq 'setup' ) { pq_admin_setup( \%gate, $fields ) }
        else                      { pq_admin_setup_page( \%gate, $post ? 403 : 200 ) }
        return;
    }
    if ( $action eq 'login' ) {
        pq_admin_login( \%gate, $fields );
        return;
    }
    my $session = pq_admin_session( $gate{dir}, $gate{key}, $gate{scope} );
    if ( !$session ) {
        pq_admin_login_page(
            \%gate,
            $post ? 403                                                : 200,
            $post ? 'Your admin login has ended. Please log in again.' : ()
        );
        return;
    }
    if ( $action eq 'logout' ) {
        pq_admin_require_token( $session, 'logout', q{}, $fields->{pq_admin} );
        pq_admin_end_session($session);
        pq_redirect( $gate{url}, 'Set-Cookie' => pq_admin_cookie( $gate{scope}, 'deleted', 0 ) );
        return;
    }
    if ( $action eq 'password' ) {
        pq_admin_new_password( \%gate, $session, $fields );
        return;
    }

    # The owner is here: where the data lies inside the site, the daily
    # test of whether the server hands it out (and the one mail if so).
    pq_check_watch_data( $gate{dir}, $gate{sendmail} ) if defined &pq_check_watch_data;
    return $session;
}

# Command-line extra for owners who do have a shell: when run as
#   perl script.cgi --set-password [DATA-FOLDER]
# it asks for the password twice and stores its hash in the data folder
# ($dir_of->() when no folder is named), then exits. Under a web server,
# or without that argument, it returns at once.
sub pq_admin_cli {
    my ($dir_of) = @_;
    return if defined $ENV{GATEWAY_INTERFACE} || defined $ENV{REQUEST_METHOD};
    return if !@ARGV                          || $ARGV[0] ne '--set-password';
    my $dir = defined $ARGV[1] ? $ARGV[1] : eval { $dir_of->() };
    if ( !defined $dir || !-d $dir ) {
        print {*STDERR} "Password not changed: no data folder"
            . ( defined $dir ? " $dir" : q{} )
            . ". Name it: perl $0 --set-password /path/to/the/data-folder\n";
        exit 1;
    }
    my $first   = pq_read_secret_line('New admin password: ');
    my $again   = pq_read_secret_line('The same password again: ');
    my $problem = pq_admin_password_problem( $first, $again );
    if ( $problem ne q{} ) {
        print {*STDERR} "Password not changed: $problem\n";
        exit 1;
    }
    my $ok = eval { pq_admin_store_hash( $dir, pq_hash_password($first) ); 1 };
    if ( !$ok ) {
        my $err = $@;
        print {*STDERR} 'Password not changed: '
            . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) . "\n";
        exit 1;
    }
    my $file = pq_admin_code_file($dir);
    unlink $file if defined $file;
    print {*STDERR} "The admin password is set (in $dir). Every admin login has ended.\n";
    exit 0;
}

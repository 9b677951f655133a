# SPDX-License-Identifier: MIT
use strict;
use warnings;
use Fcntl qw(LOCK_EX LOCK_NB O_WRONLY O_APPEND O_CREAT O_RDWR);

# A message to the list is a job in the data folder, sent by a process of
# its own: a web server may end a CGI as soon as it has answered, and a
# list of thousands takes longer than any visitor waits.
#
#   send-job.txt    the job: key TAB value lines (subject, body, reply_to,
#                   from, total, started, state "running" or "done", ...)
#   send-list.txt   the subscribers when the send started (address TAB token)
#   send-log.txt    the sender's record, one line per step, appended:
#                   "S n" before the mail to the n-th subscriber is handed
#                   to the mail program, "D n" once it took it, "R n" when
#                   it refused (nothing was sent; the send stops there and
#                   is tried again), "U n" for a mail whose fate an
#                   interruption left unknown (it is not sent again), "X n"
#                   for an address that left the list meanwhile or that no
#                   mail can go to.
#   send.lock       held by the sender for as long as it runs.
#
# So a send that was interrupted carries on after the last mail that was
# handed over, and nobody gets a message twice.

my $ML_STOP = 0;

sub ml_job_file  { return "$_[0]/send-job.txt" }
sub ml_list_file { return "$_[0]/send-list.txt" }
sub ml_log_file  { return "$_[0]/send-log.txt" }

sub ml_parse_job {
    my ($bytes) = @_;
    my %job;
    for my $line ( split /\n/, $bytes ) {
        my ( $name, $value ) = split /\t/, $line, 2;
        next if !defined $value;
        my $text = pq_decode_utf8( pq_unescape_field($value) );
        $job{$name} = defined $text ? $text : q{};
    }
    return if !defined $job{id} || !defined $job{state};
    return \%job;
}

sub ml_read_job {
    my ($dir) = @_;
    return ml_parse_job( pq_read_file( ml_job_file($dir) ) );
}

sub ml_job_bytes {
    my ($job) = @_;
    return join q{}, map { "$_\t" . pq_escape_field( pq_encode_utf8( $job->{$_} ) ) . "\n" }
        grep { defined $job->{$_} } sort keys %{$job};
}

# Changes the job under its lock: $change gets the job and returns true to
# store it.
sub ml_update_job {
    my ( $dir, $change ) = @_;
    pq_rewrite_file(
        ml_job_file($dir),
        sub {
            my $job = ml_parse_job( $_[0] ) or return;
            return $change->($job) ? ml_job_bytes($job) : undef;
        }
    );
    return;
}

# Whether a sender is at work now (it holds send.lock).
sub ml_sender_running {
    my ($dir) = @_;
    sysopen( my $lock, "$dir/send.lock", O_RDWR | O_CREAT, 0600 ) or return 0;
    my $free = flock $lock, LOCK_EX | LOCK_NB;
    close $lock;
    return $free ? 0 : 1;
}

# The sender's progress: how many were handed over, refused for good or
# left unknown, and the index to go on from.
sub ml_progress {
    my ($dir) = @_;
    my %p = ( sent => 0, unknown => 0, skipped => 0, next => 0, open => undef, refused => 0 );
    for my $line ( split /\n/, pq_read_file( ml_log_file($dir) ) ) {
        my ( $step, $n ) = $line =~ /\A([SDRUX]) ([0-9]{1,9})\z/ or next;
        if ( $step eq 'S' ) { $p{open} = $n; next }
        $p{open} = undef;
        if    ( $step eq 'D' ) { $p{sent}++ }
        elsif ( $step eq 'U' ) { $p{unknown}++ }
        elsif ( $step eq 'X' ) { $p{skipped}++ }
        if    ( $step eq 'R' ) { $p{refused}++; $p{next} = $n; next }
        $p{next} = $n + 1;
    }
    return \%p;
}

# Starts a send to every subscriber. Returns '' or the reason it cannot
# start now ('busy' while another send is still going).
sub ml_new_job {
    my ( $dir, %msg ) = @_;
    my $reason = q{};
    pq_rewrite_file(
        ml_job_file($dir),
        sub {
            my $old = ml_parse_job( $_[0] );
            if ( $old && $old->{state} eq 'running' ) {
                $reason = 'busy';
                return;
            }

            # The send's list is made a line at a time, never as one record
            # per subscriber: the sender is forked from this process and
            # should start small, whatever the size of the list.
            my ( $list, $total ) = ( q{}, 0 );
            my $bytes = pq_read_file( ml_subscribers_file($dir) );
            while ( $bytes =~ /([^\n]+)/g ) {
                my $sub = ml_parse_subscriber($1) or next;
                $list .= "$sub->{address}\t$sub->{token}\n";
                $total++;
            }
            undef $bytes;
            if ( !$total ) {
                $reason = 'empty';
                return;
            }
            pq_rewrite_file( ml_list_file($dir), sub {$list} );
            undef $list;
            unlink ml_log_file($dir);
            return ml_job_bytes(
                {   %msg,
                    id      => time . q{-} . unpack( 'H*', pq_random_bytes(4) ),
                    state   => 'running',
                    total   => $total,
                    started => time,
                }
            );
        }
    );
    return $reason;
}

# Starts the sender in a process of its own session, so that the web server
# ending this request does not end it. Returns at once.
sub ml_start_sender {
    my ($dir) = @_;
    return if ml_sender_running($dir);
    my $pid = fork;
    if ( !defined $pid ) {
        pq_log("cannot start the sender: fork: $!");
        return;
    }
    if ($pid) {
        waitpid $pid, 0;
        return;
    }

    # POSIX::_exit, not exit: nothing of the request (buffered output,
    # temporary files) may be flushed or removed twice.
    require POSIX;
    POSIX::setsid();
    my $second = fork;
    POSIX::_exit(0) if !defined $second || $second;
    open STDIN,  '<',  '/dev/null';
    open STDOUT, '>',  '/dev/null';
    open STDERR, '>>', "$dir/send-errors.log";
    my $ok = eval { ml_run_sender($dir); 1 };

    if ( !$ok ) {
        my $err = $@;
        pq_log( 'the sender stopped: ' . ( ref $err eq 'HASH' ? $err->{pq_detail} : $err ) );
    }
    POSIX::_exit(0);
}

# Picks up a send that was interrupted (no sender holds its lock), unless
# the mail program refused the last mail: that one waits for the admin's
# Resume, so a broken mail program is not tried on every page view.
sub ml_resume_if_stalled {
    my ($dir) = @_;
    return if !-e ml_job_file($dir);
    my $job = ml_read_job($dir);
    return if !$job || $job->{state} ne 'running' || $job->{stopped};
    ml_start_sender($dir);
    return;
}

sub ml_list_mail_body {
    my ( $job, $token ) = @_;
    my $url  = pq_safe_url( $MaillistUrl, q{} );
    my $body = $job->{body} . "\n\n-- \n";
    $body .= "$MaillistAdminMessage\n\n"
        if defined $MaillistAdminMessage && $MaillistAdminMessage ne q{};
    $body .= "Written by $job->{reply_to}, a subscriber.\n" if $job->{from} eq 'subscriber';
    $body .= "You get this mail as a subscriber of the $SiteName mailing list.\n"
        . "To leave the list, open $url?unsubscribe=$token\n";
    $body .= "To write to everyone on the list, open $url?write=$token\n" if $MaillistAllowSendList;
    return $body;
}

# The headers of RFC 2369 and RFC 8058: mail programs offer the link as an
# "unsubscribe" button, and a POST to it leaves the list in one click. RFC
# 8058 allows the one click only for an https:// link.
sub ml_list_headers {
    my ($token) = @_;
    my $url     = pq_safe_url( $MaillistUrl, q{} );
    my @headers = ( [ 'Precedence', 'list' ] );
    my ($host)  = $url =~ m{\Ahttps?://([A-Za-z0-9.-]+)}i;
    if ( defined $host && $url =~ /\A[\x21-\x7E]+\z/ ) {
        push @headers,
            [ 'List-Id',          '<maillist.' . lc($host) . '>' ],
            [ 'List-Unsubscribe', "<$url?unsubscribe=$token>" ];
        push @headers, [ 'List-Unsubscribe-Post', 'List-Unsubscribe=One-Click' ]
            if $url =~ m{\Ahttps://}i;
    }
    return @headers;
}

# Sends one list mail; '' when the mail program took it, else why not.
sub ml_send_list_mail {
    my ( $job, $address, $token ) = @_;
    my $sent = eval {
        pq_send_mail(
            sendmail  => $SendmailPath,
            from      => ml_from(),
            from_name => "$SiteName mailing list",
            to        => $address,
            reply_to  => $job->{from} eq 'subscriber' ? $job->{reply_to} : q{},
            subject   => $job->{subject},
            body      => ml_list_mail_body( $job, $token ),
            headers   => [ ml_list_headers($token) ],
        );
    };
    return q{} if $sent;
    my $err = $@;
    return ref $err eq 'HASH' ? $err->{pq_detail} : "$err";
}

# The tokens of everyone on the list now, as the keys of a hash. $seen
# keeps the last answer: the file is read again only when it has changed
# since (every change renames a new file over it).
sub ml_current_tokens {
    my ( $dir, $seen ) = @_;
    require Time::HiRes;
    my $file  = ml_subscribers_file($dir);
    my @stat  = Time::HiRes::stat($file);
    my $stamp = @stat ? join( q{ }, @stat[ 1, 7, 9, 10 ] ) : q{};
    return $seen->{tokens} if defined $seen->{stamp} && $seen->{stamp} eq $stamp;
    my $bytes = pq_read_file($file);
    my %tokens;

    # One at a time: no list of every token on the way to the hash.
    $tokens{$1} = 1 while $bytes =~ /\t([0-9a-f]{32})\t/g;
    @{$seen}{qw(stamp tokens)} = ( $stamp, \%tokens );
    return \%tokens;
}

sub ml_log_step {
    my ( $fh, $step, $n ) = @_;
    my $line = "$step $n\n";
    my $done = syswrite $fh, $line;
    die "cannot record the send's progress: $!\n" if !defined $done || $done != length $line;
    return;
}

# The sender itself. Holds send.lock while it runs; a TERM signal ends it
# after the mail in hand, KILL at any point loses at most the knowledge of
# whether that one mail went (it is then marked unknown, not sent again).
sub ml_run_sender {
    my ($dir) = @_;
    sysopen( my $lock, "$dir/send.lock", O_RDWR | O_CREAT, 0600 ) or die "send.lock: $!\n";
    return if !flock $lock, LOCK_EX | LOCK_NB;
    my $job = ml_read_job($dir);
    return if !$job || $job->{state} ne 'running';
    pq_rewrite_file( "$dir/send.pid", sub {"$$\n"} );
    local $SIG{TERM} = sub { $ML_STOP = 1 };
    local $SIG{HUP}  = 'IGNORE';

    # The list is read a line at a time: a send of any size holds one.
    open my $list, '<:raw', ml_list_file($dir) or die "send-list.txt: $!\n";
    my $p        = ml_progress($dir);
    my $log_file = ml_log_file($dir);
    sysopen( my $log, $log_file, O_WRONLY | O_APPEND | O_CREAT, 0600 )
        or die "send-log.txt: $!\n";

    if ( defined $p->{open} ) {
        ml_log_step( $log, 'U', $p->{open} );
        pq_log("the mail to subscriber $p->{open} may or may not have gone: not sent again");
        $p->{next} = $p->{open} + 1;
    }
    ml_update_job( $dir, sub { my $was = delete $_[0]{stopped}; defined $was } );
    my $pause = $MessagesPerMinute > 0 ? 60 / $MessagesPerMinute : 0;
    require Time::HiRes;
    my ( %seen, $current );
    my $n = -1;
    while ( defined( my $line = <$list> ) ) {
        next if ++$n < $p->{next};
        last if $ML_STOP;

        # Who left the list since the send began is not sent it: the list
        # is looked at again every few hundred mails.
        $current = ml_current_tokens( $dir, \%seen ) if ( $n - $p->{next} ) % 250 == 0;
        chomp $line;
        my ( $address, $token ) = split /\t/, $line;
        if ( !defined $token || !$current->{$token} || !pq_valid_email($address) ) {
            ml_log_step( $log, 'X', $n );
            next;
        }
        ml_log_step( $log, 'S', $n );
        my $why = ml_send_list_mail( $job, $address, $token );
        if ( $why ne q{} ) {
            ml_log_step( $log, 'R', $n );
            ml_update_job( $dir,
                sub { $_[0]{stopped} = 'The mail program refused a mail; see the error log.'; 1 } );
            pq_log("send stopped at subscriber $n: $why");
            close $list;
            return;
        }
        ml_log_step( $log, 'D', $n );
        Time::HiRes::sleep($pause) if $pause;
    }
    close $list;
    return if $ML_STOP;
    my $done = ml_progress($dir);
    ml_update_job(
        $dir,
        sub {
            my ($j) = @_;
            $j->{state}    = 'done';
            $j->{finished} = time;
            $j->{$_}       = $done->{$_} for qw(sent unknown skipped);
            return 1;
        }
    );
    unlink ml_list_file($dir), ml_log_file($dir), "$dir/send.pid";
    return;
}

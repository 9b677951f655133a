# Sending mail: address checks, header values that cannot inject headers,
# RFC 2047 for non-ASCII header text, and delivery through sendmail (opened
# as an argument list, never a shell) or, when no sendmail path is set, the
# Mail::Sendmail module loaded only then.
use strict;
use warnings;

# Addresses as a browser's type=email field takes them (the HTML rule:
# the user name of letters, digits and . ! # $ % & ' * + / = ? ^ _ ` { | } ~ -,
# the domain of labels of letters, digits and inner hyphens), at most 254
# characters, with two refusals of our own. A user name starting with | or
# / is refused: mail programs deliver "|command" and "/file" addresses to a
# program or a file. And the domain needs a dot: a name alone reaches a
# machine of the server's own network, not the Internet. Nothing a visitor
# types reaches a command line: the mail program is started with an
# argument list holding only the site's own sender address (refused when it
# starts with -, which reads as an option there), and finds the
# recipients in the header, where these characters are plain text.
# pq_email_refusal gives '' for a good address, else 'syntax', 'command'
# or 'dot'.
sub pq_email_refusal {
    my ($addr) = @_;
    return 'syntax' if !defined $addr || length $addr > 254;
    my ( $local, $domain ) = $addr =~ /\A([^@]+)@([^@]+)\z/ or return 'syntax';
    return 'command' if $local =~ m{\A[|/]};
    return 'syntax'  if $local !~ m{\A[A-Za-z0-9.!#\$%&'*+/=?^_`{|}~-]+\z};
    my @labels = split /\./, $domain, -1;
    for my $label (@labels) {
        return 'syntax' if $label !~ /\A[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\z/;
    }
    return 'dot' if @labels < 2;
    return q{};
}

sub pq_valid_email {
    my ($addr) = @_;
    return pq_email_refusal($addr) eq q{} ? 1 : 0;
}

# The mailbox an address reaches, for counting: mail systems ignore case,
# a "+tag" after the user name and (at the largest of them) dots in it, and
# googlemail.com is gmail.com; "B.ob+1@Example.com" counts as
# "bob@example.com". Two people whose names differ only in dots share a
# count, which errs on the side of sending less.
sub pq_mailbox_key {
    my ($addr) = @_;
    my ( $local, $domain ) = lc($addr) =~ /\A(.*)\@([^\@]*)\z/ or return lc $addr;
    $local  =~ s/\+.*\z//s;
    $local  =~ tr/.//d;
    $domain =~ s/\.+\z//;
    $domain = 'gmail.com' if $domain eq 'googlemail.com';
    return "$local\@$domain";
}

# A setting that may hold a short list of addresses ("a@x.org, b@y.org"),
# fixed by the owner: (\@usable, \@unusable). Past $max addresses (5) the
# rest count as unusable.
sub pq_address_list {
    my ( $text, $max ) = @_;
    $max = 5 if !$max;
    my ( @good, @bad );
    for my $addr ( grep { $_ ne q{} } map { pq_trim($_) } split /[,;]/,
        defined $text ? $text : q{} )
    {
        if   ( pq_valid_email($addr) && $addr !~ /\A-/ && @good < $max ) { push @good, $addr }
        else                                                             { push @bad,  $addr }
    }
    return ( \@good, \@bad );
}

# The usable addresses of the owner's recipient setting ($what names it in
# the log, e.g. 'Admin Email'). Each unusable one is reported at once in
# the log, and on the check page together with the messages kept in
# "$dir/unsent" because they could not be mailed (pq_send_or_keep). Once
# a request: a second call gives the same list and reports nothing more.
my %PQ_RECIPIENTS;

sub pq_recipients {
    my ( $what, $text ) = @_;
    my $seen = "$what\0" . ( defined $text ? $text : q{} );
    return $PQ_RECIPIENTS{$seen} if $PQ_RECIPIENTS{$seen};
    my ( $good, $bad ) = pq_address_list($text);
    $PQ_RECIPIENTS{$seen} = $good;
    pq_log("settings: $what holds '$_', which is not an address mail can go to") for @{$bad};
    pq_log("settings: $what holds no address mail can go to") if !@{$good};
    if ( defined &pq_check_register ) {
        pq_check_register(
            sub {
                my ($ctx) = @_;
                my @rows
                    = map { [ 'problem', $what, "\"$_\" is not an address mail can be sent to." ] }
                    @{$bad};
                push @rows,
                    @{$good}
                    ? [ 'ok', $what, 'Mail goes to ' . join( ', ', @{$good} ) . q{.} ]
                    : [ 'problem', $what, 'There is no address to send mail to.' ];
                my $kept = pq_kept_count( $ctx->{dir} );
                push @rows,
                    [
                    'problem',
                    'Kept messages',
                    "$kept message(s) could not be mailed and are kept in the folder unsent of the data folder: read them there by FTP, then delete them."
                    ]
                    if $kept;
                return @rows;
            }
        );
    }
    return $good;
}

# Every list of good addresses pq_recipients gave in this request.
sub pq_recipients_found {
    return values %PQ_RECIPIENTS;
}

# The first problem with an e-mail address a visitor typed, or '': the
# checks of pq_line_problem (required => the message for an empty one),
# then invalid => the message for an address pq_valid_email refuses. An
# empty address that is not required is fine.
sub pq_email_problem {
    my ( $text, $what, %rule ) = @_;
    my $problem = pq_line_problem( $text, $what, required => $rule{required} );
    return $problem if $problem ne q{} || $text eq q{};
    my $refusal = pq_email_refusal($text);
    return "$what needs a dot in the part after the @ (as in name\@example.org): a name "
        . 'without one reaches no mailbox on the Internet.'
        if $refusal eq 'dot';
    return "$what cannot start with | or /: mail programs take such an address for a "
        . 'program or a file, not a mailbox.'
        if $refusal eq 'command';
    return $refusal eq q{} ? q{} : $rule{invalid};
}

# True when a value may go into a header line: no CR, LF or NUL.
sub pq_header_safe {
    my ($value) = @_;
    return defined $value && $value !~ /[\r\n\0]/ ? 1 : 0;
}

# Header text: returned as is when it is printable ASCII, otherwise as
# UTF-8 "B" encoded words of at most 75 characters each, folded.
sub pq_encode_header {
    my ($text) = @_;
    return q{}   if !defined $text;
    return $text if $text =~ /\A[\x20-\x7E]*\z/ && $text !~ /=\?/;
    require MIME::Base64;
    my @words;
    my $chunk = q{};
    for my $char ( split //, $text ) {
        if ( length( pq_encode_utf8( $chunk . $char ) ) > 45 ) {
            push @words, $chunk;
            $chunk = q{};
        }
        $chunk .= $char;
    }
    push @words, $chunk if $chunk ne q{};
    return join "\n ",
        map { '=?UTF-8?B?' . MIME::Base64::encode_base64( pq_encode_utf8($_), q{} ) . '?=' } @words;
}

# "Name <addr>" with the name quoted or encoded; just the address when the
# name is empty.
sub pq_format_address {
    my ( $name, $addr ) = @_;
    return $addr if !defined $name || $name eq q{};
    if ( $name =~ /\A[\x20-\x7E]*\z/ && $name !~ /=\?/ ) {
        ( my $quoted = $name ) =~ s/(["\\])/\\$1/g;
        return "\"$quoted\" <$addr>";
    }
    return pq_encode_header($name) . " <$addr>";
}

sub pq_mail_date {
    my ($now) = @_;
    $now = time if !defined $now;
    my @t   = localtime $now;
    my @g   = gmtime $now;
    my @day = qw(Sun Mon Tue Wed Thu Fri Sat);
    my @mon = qw(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec);

    # The zone offset from the two clocks (POSIX's strftime would cost more
    # start-up time than the whole request): the day apart, then the minutes.
    my $days    = ( $t[5] <=> $g[5] ) || ( $t[7] <=> $g[7] );
    my $minutes = $days * 1440 + ( $t[2] - $g[2] ) * 60 + $t[1] - $g[1];
    my $zone    = sprintf '%s%02d%02d', $minutes < 0 ? q{-} : q{+}, abs($minutes) / 60,
        abs($minutes) % 60;
    return sprintf '%s, %02d %s %04d %02d:%02d:%02d %s', $day[ $t[6] ], $t[3], $mon[ $t[4] ],
        $t[5] + 1900, $t[2], $t[1], $t[0], $zone;
}

# Builds and sends one message. Arguments:
#   sendmail  path to sendmail, or '' to use Mail::Sendmail (smtp => host or
#             host:port; timeout => seconds to wait for the server, 60)
#   from      the sender address (the site's own), also passed as -f
#   from_name optional display name
#   to        an address or an array of addresses
#   reply_to  optional address
#   subject   text; body: text (sent as UTF-8, quoted-printable)
#   headers   optional [ [Name, value], ... ] added as they are (List-*,
#             Precedence); a name must be a plain header name
# Every header value is checked: one holding CR, LF or NUL, or an address
# that fails pq_valid_email, stops with a 500 page and nothing is sent. A
# sendmail that fails gives a 500 page too. Returns 1 when sent.
sub pq_send_mail {
    my (%m)    = @_;
    my @to     = ref $m{to} eq 'ARRAY' ? @{ $m{to} } : ( $m{to} );
    my $refuse = sub {
        pq_fail( 500, 'Sorry, the message could not be sent.', "mail refused: $_[0]" );
    };
    for my $field (qw(from from_name reply_to subject)) {
        $refuse->("line break in $field") if defined $m{$field} && !pq_header_safe( $m{$field} );
    }
    $refuse->('no recipient') if !@to;
    my @extra = @{ $m{headers} || [] };
    for my $header (@extra) {
        $refuse->('bad extra header')
            if ref $header ne 'ARRAY'
            || !defined $header->[0]
            || $header->[0] !~ /\A[A-Za-z][A-Za-z0-9-]{0,60}\z/
            || !pq_header_safe( $header->[1] )
            || $header->[1] !~ /\A[\x20-\x7E]*\z/;
    }
    for my $addr ( $m{from}, @to, defined $m{reply_to} && $m{reply_to} ne q{} ? $m{reply_to} : () )
    {
        $refuse->('bad address') if !pq_header_safe($addr) || !pq_valid_email($addr);
    }

    # The sender goes on the mail program's command line, after -f.
    $refuse->('sender starting with -') if $m{from} =~ /\A-/;
    my ($domain)   = $m{from} =~ /@(.+)\z/;
    my $message_id = sprintf '<%d.%d.%s@%s>', time, $$, unpack( 'H*', pq_random_bytes(6) ), $domain;
    my @headers    = (
        [ 'From',       pq_format_address( $m{from_name}, $m{from} ) ],
        [ 'To',         join( ', ', @to ) ],
        [ 'Subject',    pq_encode_header( defined $m{subject} ? $m{subject} : q{} ) ],
        [ 'Date',       pq_mail_date() ],
        [ 'Message-ID', $message_id ],
        defined $m{reply_to} && $m{reply_to} ne q{} ? ( [ 'Reply-To', $m{reply_to} ] ) : (),
        [ 'MIME-Version',              '1.0' ],
        [ 'Content-Type',              'text/plain; charset=UTF-8' ],
        [ 'Content-Transfer-Encoding', 'quoted-printable' ],
        [ 'Auto-Submitted',            'auto-generated' ],
        @extra,
    );
    my $body = defined $m{body} ? $m{body} : q{};
    $body =~ s/\r\n?/\n/g;
    my $bytes = pq_encode_utf8($body);
    require MIME::QuotedPrint;

    if ( !defined $m{sendmail} || $m{sendmail} eq q{} ) {
        my $loaded = eval { require Mail::Sendmail; 1 };
        pq_fail(
            500,
            'This script is set up to send mail with the Perl module Mail::Sendmail, '
                . 'which is not installed on this server. The site owner can install it, '
                . 'or set the path to sendmail in the settings at the top of the script.',
            "Mail::Sendmail not loaded: $@"
        ) if !$loaded;
        my %mail = map { $_->[0] => $_->[1] } @headers;

        # The module encodes the body only when it picks the transfer
        # encoding itself; ours is set above, so the body is encoded here.
        $mail{Message} = MIME::QuotedPrint::encode_qp( $bytes, "\n" );
        $mail{Smtp}    = $m{smtp} if $m{smtp};

        # The module has no read timeout: a mail server that accepts the
        # connection and then says nothing would hold the visitor forever.
        my $timeout = $m{timeout} || 60;
        my $sent    = eval {
            local $SIG{ALRM} = sub { die "no answer from the mail server in ${timeout}s\n" };
            alarm $timeout;
            my $ok = Mail::Sendmail::sendmail(%mail);
            alarm 0;
            $ok;
        };
        alarm 0;
        no warnings 'once';
        my $why = $sent ? q{} : $@ ? $@ : $Mail::Sendmail::error;
        pq_fail(
            500,
            'Sorry, the message could not be sent right now. Please try again later.',
            "Mail::Sendmail: $why"
        ) if !$sent;
        return 1;
    }

    pq_fail(
        500,
        'Sorry, the message could not be sent right now. Please try again later.',
        "sendmail program $m{sendmail} is not executable"
    ) if !-x $m{sendmail};
    my $text = join( q{}, map {"$_->[0]: $_->[1]\n"} @headers ) . "\n"
        . MIME::QuotedPrint::encode_qp( $bytes, "\n" );
    local $SIG{PIPE} = 'IGNORE';

    # The sender passed pq_valid_email above, so it is clean for perl -T.
    my ($sender) = $m{from} =~ /\A(\S+)\z/;
    my $pid      = open my $pipe, '|-', $m{sendmail}, '-t', '-oi', '-f', $sender;
    pq_fail(
        500,
        'Sorry, the message could not be sent right now. Please try again later.',
        "cannot start $m{sendmail}: $!"
    ) if !$pid;
    binmode $pipe;
    my $printed = print {$pipe} $text;
    my $closed  = close $pipe;
    pq_fail(
        500,
        'Sorry, the message could not be sent right now. Please try again later.',
        sprintf( '%s failed: exit %d, %s', $m{sendmail}, $? >> 8, $! || 'no error' )
    ) if !$printed || !$closed;
    return 1;
}

# The messages kept in "$dir/unsent" (pq_send_or_keep).
sub pq_kept_count {
    my ($dir) = @_;
    opendir my $dh, "$dir/unsent" or return 0;
    my $count = grep {/\A[0-9]+-[0-9a-f]+\.txt\z/} readdir $dh;
    closedir $dh;
    return $count;
}

# pq_send_mail, but a message that cannot be sent (a mail program that
# fails, an address of the settings it cannot use) is kept as a text file
# in "$dir/unsent" for the owner, who finds it on the check page: the
# visitor's words are not lost. Returns 1 sent, 0 kept; a message that can
# be neither sent nor kept is the 500 page of pq_send_mail.
sub pq_send_or_keep {
    my ( $dir, %m ) = @_;
    my $sent = eval { pq_send_mail(%m) };
    return 1 if $sent;
    my $err = $@;
    die $err if ref $err ne 'HASH';
    my @to = ref $m{to} eq 'ARRAY' ? @{ $m{to} } : ( $m{to} );
    my $text
        = "This message could not be mailed ($err->{pq_detail}). It was kept here instead.\n\n"
        . 'To:       '
        . join( ', ', map { defined $_ ? $_ : q{} } @to ) . "\n"
        . 'Reply-To: '
        . ( defined $m{reply_to} ? $m{reply_to} : q{} ) . "\n"
        . 'Subject:  '
        . ( defined $m{subject} ? $m{subject} : q{} ) . "\n"
        . 'Date:     '
        . pq_mail_date() . "\n\n"
        . ( defined $m{body} ? $m{body} : q{} ) . "\n";
    utf8::encode($text);
    my $folder = "$dir/unsent";
    my $name   = time . q{-} . unpack( 'H*', pq_random_bytes(6) ) . '.txt';
    my $old    = umask 077;
    pq_make_folders($folder);
    my $ok = open my $fh, '>:raw', "$folder/.$name";
    umask $old;
    $ok = print {$fh} $text if $ok;
    $ok = close $fh         if $ok;
    $ok = rename "$folder/.$name", "$folder/$name" if $ok;

    if ( !$ok ) {
        unlink "$folder/.$name";
        die $err;
    }
    pq_log("message not mailed but kept as unsent/$name: $err->{pq_detail}");
    return 0;
}

# SPDX-License-Identifier: MIT
# Mail through the Mail::Sendmail module (the setting for an empty sendmail
# path), against a small SMTP server of the test's own.
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use File::Temp qw(tempdir);
use IO::Socket::INET;
use MIME::QuotedPrint ();
use PQBench;

PQBench::load_lib(qw(base html form store guard mail));

my $tmp = tempdir( CLEANUP => 1 );

# The failure object pq_fail throws, or undef when the code did not fail.
sub failure_of {
    my ($code) = @_;
    my $ok = eval { $code->(); 1 };
    return    if $ok;
    return $@ if ref $@ eq 'HASH';
    return { pq_status => 'died', pq_message => "$@" };
}

# A one-connection SMTP server in a child process. 'answer' takes a message
# and writes the whole dialogue to $log; 'silent' accepts and says nothing.
sub smtp_server {
    my ( $mode, $log ) = @_;
    my $listen = IO::Socket::INET->new( LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 1 )
        or die "listen: $!";
    my $pid = fork;
    die "fork: $!" if !defined $pid;
    if ( !$pid ) {
        my $client = $listen->accept or exit 1;
        if ( $mode eq 'silent' ) {
            sleep 30;
            exit 0;
        }
        $client->autoflush(1);
        open my $out, '>:raw', $log or exit 1;
        print {$client} "220 test ESMTP\r\n";
        my $in_data = 0;
        while ( my $line = <$client> ) {
            print {$out} $line;
            if ($in_data) {
                next if $line ne ".\r\n";
                $in_data = 0;
                print {$client} "250 queued\r\n";
            }
            elsif ( $line =~ /\ADATA/i ) {
                $in_data = 1;
                print {$client} "354 go on\r\n";
            }
            elsif ( $line =~ /\AQUIT/i ) {
                print {$client} "221 bye\r\n";
                last;
            }
            else { print {$client} "250 ok\r\n" }
        }
        close $out;
        exit 0;
    }
    my $port = $listen->sockport;
    close $listen;
    return ( $pid, $port );
}

my %mail = (
    sendmail => q{},
    from     => 'shop@example.com',
    to       => 'admin@example.com',
    reply_to => 'ann@example.org',
    subject  => "Caf\x{e9} order",
    body => "Un caf\x{e9} = 2 \x{20ac}\n.\nA line that is long enough to be folded by the encoder, "
        . "because quoted-printable lines stop at seventy-six characters.\n",
);

SKIP: {
    skip 'Mail::Sendmail is not installed (Debian: libmail-sendmail-perl)', 1
        if !eval { require Mail::Sendmail; 1 };

    subtest 'a message goes out whole and correctly encoded' => sub {
        my $log = "$tmp/smtp.log";
        my ( $pid, $port ) = smtp_server( 'answer', $log );
        my $fail = failure_of( sub { pq_send_mail( %mail, smtp => "127.0.0.1:$port" ) } );
        waitpid $pid, 0;
        is $fail, undef, 'sent';
        open my $fh, '<:raw', $log or die "no dialogue: $!";
        my $dialogue = do { local $/ = undef; <$fh> };
        my @rcpt     = $dialogue =~ /^RCPT TO:\s*<([^>]*)>/mgi;
        is_deeply \@rcpt, ['admin@example.com'], 'the one recipient, nobody else';

        # The CR LF before the closing dot belongs to the end of the dialogue.
        my ($data) = $dialogue =~ /^DATA\r\n(.*?)\r\n\.\r\n/ms;
        ok defined $data, 'a DATA section';
        $data = q{} if !defined $data;
        $data =~ s/\r\n/\n/g;
        my ( $head, $body ) = split /\n\n/, $data, 2;

        for my $name (qw(Date Message-ID MIME-Version Subject Reply-To Content-Transfer-Encoding)) {
            my @lines = $head =~ /^\Q$name\E:/mgi;
            is scalar @lines, 1, "one $name header";
        }
        like $head, qr/^Content-Transfer-Encoding: quoted-printable$/mi,
            'declared quoted-printable';
        like $head,   qr/^Subject: =\?UTF-8\?/mi, 'non-ASCII subject as an encoded word';
        unlike $body, qr/[^\x00-\x7f]/,           'the body on the wire is plain ASCII';
        $body =~ s/^\.\././mg;    # the dot-stuffing of the SMTP dialogue
        is Encode::decode( 'UTF-8', MIME::QuotedPrint::decode_qp($body) ), $mail{body},
            'the body decodes to exactly the text sent';
    };

    subtest 'a mail server that never answers is given up' => sub {
        my ( $pid, $port ) = smtp_server( 'silent', "$tmp/unused.log" );
        my $started = time;
        my $fail
            = failure_of( sub { pq_send_mail( %mail, smtp => "127.0.0.1:$port", timeout => 2 ) } );
        kill 'TERM', $pid;
        waitpid $pid, 0;
        is $fail && $fail->{pq_status}, 500, 'a failure page, not a hang';
        like $fail && $fail->{pq_detail}, qr/no answer/, 'the log says why';
        cmp_ok time - $started, '<', 25, 'given up long before the server would let go';
    };
}

subtest 'without the module the visitor gets a clear page' => sub {
    local @INC
        = ( sub { die "hidden for this test\n" if $_[1] eq 'Mail/Sendmail.pm'; return }, @INC );
    local $INC{'Mail/Sendmail.pm'};
    delete $INC{'Mail/Sendmail.pm'};
    my $fail = failure_of( sub { pq_send_mail(%mail) } );
    is $fail && $fail->{pq_status}, 500, 'a failure';
    like $fail && $fail->{pq_message}, qr/Mail::Sendmail.*not installed/,
        'that says what is missing';
};

done_testing;

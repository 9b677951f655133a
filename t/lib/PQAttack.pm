# SPDX-License-Identifier: MIT
package PQAttack;

# Helpers for the attack tests: a client with another network address,
# raw HTTP requests that HTTP::Tiny will not send, and a strict reading of
# the header block of a recorded mail.

use strict;
use warnings;
use Carp qw(croak);
use HTTP::Tiny;
use File::Temp ();
use IO::Socket::INET;
use POSIX ();

# A client whose requests come from another loopback address (the whole of
# 127.0.0.0/8 reaches the bench's server on 127.0.0.1).
sub client_from {
    my ($address) = @_;
    return HTTP::Tiny->new(
        keep_alive    => 0,
        timeout       => 60,
        max_redirect  => 0,
        local_address => $address
    );
}

# Sends the bytes of a request as they are and returns (status, head, body)
# of the answer.
sub raw_http {
    my ( $bench, $request ) = @_;
    my $sock = IO::Socket::INET->new(
        PeerAddr => '127.0.0.1',
        PeerPort => $bench->port,
        Timeout  => 30
    ) or croak "connect: $!";
    binmode $sock;
    print {$sock} $request;
    shutdown $sock, 1;
    my $answer = do { local $/ = undef; <$sock> };
    close $sock;
    $answer = q{} if !defined $answer;
    my ( $head, $body ) = split /\r\n\r\n/, $answer, 2;
    my ($status) = ( $head || q{} ) =~ m{\AHTTP/1\.[01] ([0-9]{3})};
    return ( $status || 0, $head, defined $body ? $body : q{} );
}

# Runs an installed script the way a web server would, with the given CGI
# variables and request body; for what the bench's server cannot send
# (HTTPS, IPv6 client addresses). $wrapper (array ref) goes before perl on
# the command line, e.g. [ 'prlimit', '--fsize=4096' ]. Returns the raw
# output.
sub run_cgi {
    my ( $bench, $name, $env, $body, $wrapper ) = @_;
    $body = q{} if !defined $body;
    my $in = File::Temp->new;
    print {$in} $body;
    close $in;
    local %ENV = (
        %ENV,
        GATEWAY_INTERFACE => 'CGI/1.1',
        REQUEST_METHOD    => 'POST',
        CONTENT_TYPE      => 'application/x-www-form-urlencoded',
        CONTENT_LENGTH    => length $body,
        REMOTE_ADDR       => '127.0.0.1',
        PQ_MAIL_SPOOL     => "$bench->{spool}",
        SCRIPT_NAME       => "/cgi-bin/$name/x.cgi",
        SCRIPT_FILENAME   => $bench->script_path($name),
        DOCUMENT_ROOT     => $bench->docroot,
        %{$env},
    );
    my $pid = open my $from, '-|';
    croak "fork: $!" if !defined $pid;

    if ( !$pid ) {
        open STDIN,  '<',  $in->filename                   or POSIX::_exit(126);
        open STDERR, '>>', "$bench->{root}/cgi-stderr.log" or POSIX::_exit(126);
        my $script = $bench->script_path($name);
        my @cmd    = ( @{ $wrapper || [] }, PQBench::perl_for($script), $script );
        exec { $cmd[0] } @cmd or POSIX::_exit(127);
    }
    binmode $from;
    my $out = do { local $/ = undef; <$from> };
    close $from;
    return defined $out ? $out : q{};
}

# The path part of a bench URL, for raw requests.
sub path_of {
    my ($url)  = @_;
    my ($path) = $url =~ m{\Ahttps?://[^/]+(/.*)\z} or croak "not a URL: $url";
    return $path;
}

my %PQ_MAIL_HEADERS = map { $_ => 1 } qw(from to subject date message-id reply-to mime-version
    content-type content-transfer-encoding auto-submitted);

# What is wrong with the header block of a recorded mail: lines that are
# neither a known header nor a folded continuation, headers given twice, or
# a To that is not exactly $to. Empty when the block is sound.
sub header_problems {
    my ( $mail, $to ) = @_;
    my ($head) = split /\n\n/, $mail->raw, 2;
    my ( @problems, %count );
    for my $line ( split /\n/, $head ) {
        next if $line =~ /\A[ \t]\S/;
        my ($name) = $line =~ /\A([A-Za-z-]+):[ ]/;
        if ( !defined $name || !$PQ_MAIL_HEADERS{ lc $name } ) {
            push @problems, "unexpected header line: $line";
            next;
        }
        push @problems, "$name given twice" if $count{ lc $name }++;
    }
    my @to = $mail->headers('to');
    push @problems, 'To is ' . join( ' | ', @to )             if @to != 1 || $to[0] ne $to;
    push @problems, 'a line holds a CR or another line break' if $head =~ /[\r\x0b\x0c]/;
    return @problems;
}

1;

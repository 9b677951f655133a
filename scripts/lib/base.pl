# The base of the library: the core modules the helpers use, and the error
# wrapper that turns any failure into one plain page for the visitor while
# the details go to the server's error log.
use strict;
use warnings;

# UTF-8 through perl's built-in utf8:: functions, which load nothing: the
# Encode module alone would cost more start-up time than the rest of a
# request. Strict like Encode's "UTF-8": surrogates, noncharacters and
# code points past U+10FFFF are not text.
my $PQ_NOT_TEXT = do {
    my $plane_ends = join q{}, map { sprintf '\x{%XFFFE}\x{%XFFFF}', $_, $_ } 1 .. 16;
    qr/[\x{D800}-\x{DFFF}\x{FDD0}-\x{FDEF}\x{FFFE}\x{FFFF}$plane_ends]|[^\x{0}-\x{10FFFF}]/;
};

# Bytes to characters; undef when the bytes are not well-formed UTF-8 text.
sub pq_decode_utf8 {
    my ($bytes) = @_;
    return if !defined $bytes;
    my $text = $bytes;
    utf8::downgrade( $text, 1 ) or return;
    return if !utf8::decode($text);
    return if $text =~ $PQ_NOT_TEXT;
    return $text;
}

# Characters to UTF-8 bytes; what is not text becomes U+FFFD.
sub pq_encode_utf8 {
    my ($text) = @_;
    return q{} if !defined $text;
    my $bytes = $text;
    $bytes =~ s/$PQ_NOT_TEXT/\x{FFFD}/g;
    utf8::encode($bytes);
    return $bytes;
}

# A failure the visitor may be told about. pq_run catches it. Headers
# (Allow, Retry-After) go with the error page.
sub pq_fail {
    my ( $status, $message, $detail, %headers ) = @_;
    die {
        pq_status  => $status,
        pq_message => $message,
        pq_detail  => $detail,
        pq_headers => \%headers
    };
}

# One line in the server's error log. Whatever is not printable ASCII is
# written as \x{..}, so a visitor's text cannot move the cursor of the
# terminal showing the log, start a line of its own or be re-encoded.
sub pq_log {
    my ($text)   = @_;
    my ($script) = ( defined $0 ? $0 : q{} ) =~ m{([^/]+)\z};
    $script = 'script' if !defined $script;
    $text   = q{}      if !defined $text;
    $text =~ s/\s+\z//;
    $text =~ s/([^\x20-\x5b\x5d-\x7e])/sprintf '\\x{%x}', ord $1/ge;
    print {*STDERR} "$script: $text\n";
    return;
}

my %PQ_STATUS_TEXT = (
    200 => 'OK',
    303 => 'See Other',
    400 => 'Bad Request',
    403 => 'Forbidden',
    404 => 'Not Found',
    405 => 'Method Not Allowed',
    408 => 'Request Timeout',
    409 => 'Conflict',
    413 => 'Content Too Large',
    429 => 'Too Many Requests',
    500 => 'Internal Server Error',
    503 => 'Service Unavailable',
);

# The origins (scheme://host[:port]) that the page's own forms post to
# besides 'self': a script reached under another name of the site still
# posts to the address in its settings.
sub pq_form_origins {
    my ($body) = @_;
    my %seen;
    return grep { !$seen{$_}++ }
        map {lc} $body =~ /<form\b[^>]*?\baction="(https?:\/\/[A-Za-z0-9.:\[\]-]+)[\/"?#]/g;
}

# Prints a complete CGI response. $body is a character string; it is sent
# as UTF-8.
sub pq_respond {
    my ( $status, $body, %headers ) = @_;
    my $type = delete $headers{'Content-Type'} || 'text/html; charset=UTF-8';
    my $out  = sprintf "Status: %d %s\r\n", $status, $PQ_STATUS_TEXT{$status} || 'Unknown';
    $out .= "Content-Type: $type\r\n";
    $out .= "Cache-Control: no-store\r\n";
    $out .= "X-Content-Type-Options: nosniff\r\n";
    $out .= "X-Frame-Options: DENY\r\n";
    $out .= "Referrer-Policy: same-origin\r\n";
    $out
        .= "Content-Security-Policy: default-src 'none'; img-src * data:; "
        . "style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; form-action "
        . join( q{ }, q{'self'}, pq_form_origins($body) ) . "\r\n";

    for my $name ( sort keys %headers ) {
        my $value = $headers{$name};
        next if $value =~ /[\r\n\0]/;
        $out .= "$name: $value\r\n";
    }
    $out .= "\r\n";
    binmode STDOUT;
    print {*STDOUT} $out, pq_encode_utf8($body);
    return;
}

# The one error page. pq_page is used when the page fragment is part of the
# script; the fallback keeps this fragment usable on its own.
sub pq_error_page {
    my ( $status, $message, %headers ) = @_;
    my $html;
    if ( defined &pq_page ) {
        $html = pq_page(
            title => 'Sorry',
            body  => '<p class="pq-error">' . pq_html($message) . "</p>\n",
        );
    }
    else {
        ( my $text = $message ) =~ s/&/&amp;/g;
        $text                   =~ s/</&lt;/g;
        $text                   =~ s/>/&gt;/g;
        $html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            . "<title>Sorry</title></head><body><p>$text</p></body></html>\n";
    }
    pq_respond( $status, $html, %headers );
    return;
}

# Under perl -T, programs may only be started with a PATH of system
# folders and without the variables a shell would read; every program the
# scripts start is named by its full path.
sub pq_clean_env {
    return if !${^TAINT};
    $ENV{PATH} = '/usr/sbin:/usr/bin:/sbin:/bin';
    delete @ENV{qw(IFS CDPATH ENV BASH_ENV)};
    return;
}

# Runs the script's main sub. A pq_fail gives its own status and message;
# anything else gives a 500 page that tells the visitor nothing internal.
sub pq_run {
    my ($main) = @_;
    pq_clean_env();

    # Warnings may quote what a visitor sent: they go through pq_log too.
    local $SIG{__WARN__} = sub { pq_log("warning: $_[0]") };
    my $ok = eval { $main->(); 1 };
    return 1 if $ok;
    my $err = $@;
    if ( ref $err eq 'HASH' && $err->{pq_status} ) {
        pq_log( "$err->{pq_status}: $err->{pq_message}"
                . ( defined $err->{pq_detail} ? " ($err->{pq_detail})" : q{} ) );
        pq_error_page( $err->{pq_status}, $err->{pq_message}, %{ $err->{pq_headers} || {} } );
        return 0;
    }
    pq_log("internal error: $err");
    pq_error_page( 500, 'Sorry, something went wrong on the server. Please try again later.' );
    return 0;
}

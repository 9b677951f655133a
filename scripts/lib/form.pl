# Reading a request's form: a small urlencoded parser with hard limits.
use strict;
use warnings;

my %PQ_FORM_LIMITS
    = ( max_body => 65_536, max_fields => 30, max_field_length => 20_000, read_seconds => 10 );

# Parses "a=1&b=2" into a hash of character strings. Limits (all optional):
# max_fields, max_field_length (in characters). Refuses bad percent codes,
# invalid UTF-8 and NUL. A field given twice keeps its first value.
# Returns (\%fields, '') or (undef, $reason) with a visitor-readable reason.
sub pq_parse_urlencoded {
    my ( $data, %limit ) = @_;
    %limit = ( %PQ_FORM_LIMITS, %limit );
    my %fields;
    return ( \%fields, q{} ) if !defined $data || $data eq q{};
    my @pairs = split /[&;]/, $data, -1;
    my $count = grep { $_ ne q{} } @pairs;
    return ( undef, 'The form has too many fields.' ) if $count > $limit{max_fields};
    for my $pair (@pairs) {
        next if $pair eq q{};
        my ( $name, $value ) = split /=/, $pair, 2;
        $value = q{} if !defined $value;
        my @decoded;
        for my $part ( $name, $value ) {
            return ( undef, 'The form data is not correctly encoded.' )
                if $part =~ /%(?![0-9A-Fa-f]{2})/;
            ( my $bytes = $part ) =~ tr/+/ /;
            $bytes =~ s/%([0-9A-Fa-f]{2})/chr hex $1/ge;
            my $text = pq_decode_utf8($bytes);
            return ( undef, 'The form data is not valid UTF-8 text.' )  if !defined $text;
            return ( undef, 'The form data contains a NUL character.' ) if $text =~ /\0/;
            push @decoded, $text;
        }
        return ( undef, 'A form field is too long.' )
            if length $decoded[1] > $limit{max_field_length};
        return ( undef, 'A form field name is too long.' ) if length $decoded[0] > 100;
        $fields{ $decoded[0] } = $decoded[1]               if !exists $fields{ $decoded[0] };
    }
    return ( \%fields, q{} );
}

sub pq_method {
    my $method = defined $ENV{REQUEST_METHOD} ? uc $ENV{REQUEST_METHOD} : 'GET';
    return $method;
}

# The request body: $length bytes from STDIN, all of them within $seconds
# (where the server streams the body to the script, a client sending a
# byte now and then would otherwise hold the process for as long as it
# likes).
sub pq_read_body {
    my ( $length, $seconds ) = @_;
    binmode STDIN;
    my $data = q{};
    my $read = eval {
        local $SIG{ALRM} = sub { die "pq body deadline\n" };
        alarm $seconds;
        while ( length $data < $length ) {
            my $got = read STDIN, $data, $length - length $data, length $data;
            die "pq body short: $!\n" if !$got;
        }
        alarm 0;
        1;
    };
    alarm 0;
    return $data if $read;
    my $err = $@;
    pq_fail(
        408,
        'The form took too long to arrive. Please try again.',
        "body not read within ${seconds}s"
    ) if $err eq "pq body deadline\n";
    my ($why) = $err =~ /\Apq body short: (.*)/ or die $err;
    pq_fail( 400, 'The form could not be read completely.', "read: $why" );
    return;
}

# The request's form: the query string for GET/HEAD, the body for POST
# (which must be urlencoded and at most max_body bytes). Any violation is a
# pq_fail with status 400, 405 or 413. Returns a hash reference.
sub pq_read_form {
    my (%limit) = @_;
    %limit = ( %PQ_FORM_LIMITS, %limit );
    my $method = pq_method();
    my $data;
    if ( $method eq 'GET' || $method eq 'HEAD' ) {
        $data = defined $ENV{QUERY_STRING} ? $ENV{QUERY_STRING} : q{};
        pq_fail( 413, 'The request is too large.', 'query string over limit' )
            if length $data > $limit{max_body};
    }
    elsif ( $method eq 'POST' ) {
        my $type = defined $ENV{CONTENT_TYPE} ? $ENV{CONTENT_TYPE} : q{};
        pq_fail( 400, 'The form was not sent in the expected format.', "content type '$type'" )
            if $type !~ m{\Aapplication/x-www-form-urlencoded\s*(?:;|\z)}i;
        my $length = defined $ENV{CONTENT_LENGTH} ? $ENV{CONTENT_LENGTH} : q{};
        pq_fail( 400, 'The form was not sent in the expected format.', 'no content length' )
            if $length !~ /\A[0-9]{1,12}\z/;
        pq_fail(
            413,
            'The form is too large. Please shorten your text and try again.',
            "body of $length bytes"
        ) if $length > $limit{max_body};
        $data = pq_read_body( $length, $limit{read_seconds} );
    }
    else {
        pq_fail(
            405,
            'This kind of request is not supported here.',
            "method $method",
            Allow => 'GET, HEAD, POST'
        );
    }
    my ( $fields, $reason ) = pq_parse_urlencoded( $data, %limit );
    pq_fail( 400, $reason, 'form refused' ) if !$fields;
    return $fields;
}

# Trims surrounding white space; undef becomes ''.
sub pq_trim {
    my ($text) = @_;
    return q{} if !defined $text;
    $text =~ s/\A\s+//;
    $text =~ s/\s+\z//;
    return $text;
}

# A multi-line text from a form: undef becomes '', line ends become "\n",
# the blank lines before the text and the white space after it go; the
# first line keeps its indentation.
sub pq_trim_text {
    my ($text) = @_;
    return q{} if !defined $text;
    $text =~ s/\r\n?/\n/g;
    $text =~ s/\A\s+\n//;
    $text =~ s/\s+\z//;
    return $text;
}

# The visitor's input as a hash reference: the one-line fields named in
# @$lines through pq_trim, the multi-line ones in @$texts through
# pq_trim_text. A field that was not sent gives ''.
sub pq_form_input {
    my ( $fields, $lines, $texts ) = @_;
    my %in = map { $_ => pq_trim( $fields->{$_} ) } @{$lines};
    $in{$_} = pq_trim_text( $fields->{$_} ) for @{ $texts || [] };
    return \%in;
}

# The first problem with a one-line text a visitor typed, as a message for
# the visitor, or '' when there is none. $what names the field in the
# messages ("Your name"). Rules: required => the message for an empty text
# (without it an empty text is fine), max => the longest length in
# characters. A control character (a line break, a tab) is always a problem.
sub pq_line_problem {
    my ( $text, $what, %rule ) = @_;
    return $rule{required} if $text eq q{} && defined $rule{required};
    return "$what must be on a single line."
        if $text =~ /[\x00-\x1f\x7f\x{85}\x{2028}\x{2029}]/;
    return "$what contains invisible characters. Please type it again as plain text."
        if pq_has_invisible($text);
    return "$what is too long (at most $rule{max} characters)."
        if defined $rule{max} && length $text > $rule{max};
    return q{};
}

# Whether a text holds characters that change how the text around them
# shows without showing themselves: controls (C0, C1), the direction
# marks, embeddings, overrides and isolates, zero-width spaces, the byte
# order mark and other format characters, line and paragraph separators.
# A zero-width joiner or non-joiner between two letters (as
# Persian and Indic writing need, and emoji sequences) is fine.
sub pq_has_invisible {
    my ($text) = @_;
    ( my $rest = $text ) =~ s/(?<=[\p{L}\p{M}\p{So}])[\x{200C}\x{200D}](?=[\p{L}\p{M}\p{So}])//g;
    return $rest =~ /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/ ? 1 : 0;
}

# The first problem with a visitor's name, or '': given, on one line and at
# most $max characters long.
sub pq_name_problem {
    my ( $name, $max ) = @_;
    return pq_line_problem(
        $name, 'Your name',
        required => 'Please enter your name.',
        max      => $max
    );
}

# The same for a multi-line text (pq_trim_text): line breaks and tabs are
# allowed, other control characters are not.
sub pq_text_problem {
    my ( $text, $what, %rule ) = @_;
    return $rule{required} if $text eq q{} && defined $rule{required};
    return "$what is too long (at most $rule{max} characters)."
        if defined $rule{max} && length $text > $rule{max};
    return "$what contains control characters. Please type it as plain text."
        if $text =~ /[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]/;
    return q{};
}

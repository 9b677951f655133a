# Reading a request's form: a small urlencoded parser with hard limits.
use strict;
use warnings;
use Encode ();

my %PQ_FORM_LIMITS = ( max_body => 65_536, max_fields => 30, max_field_length => 20_000 );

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
            my $text = eval { Encode::decode( 'UTF-8', $bytes, Encode::FB_CROAK() ) };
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
        binmode STDIN;
        $data = q{};
        while ( length $data < $length ) {
            my $got = read STDIN, $data, $length - length $data, length $data;
            pq_fail( 400, 'The form could not be read completely.', "read: $!" ) if !$got;
        }
    }
    else {
        pq_fail( 405, 'This kind of request is not supported here.', "method $method" );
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

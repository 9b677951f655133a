# SPDX-License-Identifier: MIT
# Password hashes: SHA-512 crypt with many rounds where this system's crypt
# really does it, PBKDF2-HMAC-SHA256 (pure Perl, core Digest::SHA) where it
# does not; and reading a password typed in a terminal.
use strict;
use warnings;
use Digest::SHA qw(hmac_sha256);

my $PQ_CRYPT_ROUNDS = 656_000;
my $PQ_PBKDF2_ITER  = 600_000;
my $PQ_CRYPT_OK;

# Some crypt() implementations ignore an unknown prefix and fall back to DES
# or return undef; check once that "$6$rounds=" comes back as asked.
sub pq_crypt_sha512_ok {
    if ( !defined $PQ_CRYPT_OK ) {
        my $probe = crypt 'probe', '$6$rounds=1000$pqsaltpqsalt$';
        $PQ_CRYPT_OK = defined $probe
            && $probe =~ m{\A\$6\$rounds=1000\$pqsaltpqsalt\$[./0-9A-Za-z]{86}\z} ? 1 : 0;
    }
    return $PQ_CRYPT_OK;
}

sub pq_pbkdf2_sha256 {
    my ( $password, $salt, $iterations ) = @_;
    my $u = hmac_sha256( $salt . pack( 'N', 1 ), $password );
    my $t = $u;
    for ( 2 .. $iterations ) {
        $u = hmac_sha256( $u, $password );
        $t ^= $u;
    }
    return $t;
}

# Returns a self-describing hash string for the password (a character
# string; it is hashed as UTF-8). $method forces 'crypt' or 'pbkdf2'.
sub pq_hash_password {
    my ( $password, $method ) = @_;
    my $bytes = pq_encode_utf8($password);
    require MIME::Base64;
    $method ||= pq_crypt_sha512_ok() ? 'crypt' : 'pbkdf2';
    if ( $method eq 'crypt' ) {
        my @alphabet = ( '.', '/', 0 .. 9, 'A' .. 'Z', 'a' .. 'z' );
        my $salt     = join q{}, map { $alphabet[ $_ % 64 ] } unpack 'C16', pq_random_bytes(16);
        my $prefix   = "\$6\$rounds=$PQ_CRYPT_ROUNDS\$$salt\$";
        my $hash     = crypt $bytes, $prefix;
        return $hash if defined $hash && index( $hash, $prefix ) == 0;
        $PQ_CRYPT_OK = 0;
    }
    my $salt = pq_random_bytes(16);
    return
          "\$pbkdf2-sha256\$$PQ_PBKDF2_ITER\$"
        . MIME::Base64::encode_base64( $salt, q{} ) . q{$}
        . MIME::Base64::encode_base64( pq_pbkdf2_sha256( $bytes, $salt, $PQ_PBKDF2_ITER ), q{} );
}

# True when the password matches the stored hash; an empty or unknown
# stored value never matches.
sub pq_check_password {
    my ( $password, $stored ) = @_;
    return 0 if !defined $password || !defined $stored || $stored eq q{};
    my $bytes = pq_encode_utf8($password);
    require MIME::Base64;
    if ( $stored =~ /\A\$6\$/ ) {
        my $hash = crypt $bytes, $stored;
        return pq_equal( $hash, $stored );
    }
    if ( $stored =~ m{\A\$pbkdf2-sha256\$([0-9]{1,8})\$([A-Za-z0-9+/=]+)\$([A-Za-z0-9+/=]+)\z} ) {
        my ( $iterations, $salt, $want ) = ( $1, MIME::Base64::decode_base64($2), $3 );
        return 0 if $iterations < 1;
        my $got
            = MIME::Base64::encode_base64( pq_pbkdf2_sha256( $bytes, $salt, $iterations ), q{} );
        return pq_equal( $got, $want );
    }
    return 0;
}

# One line from STDIN, not echoed when STDIN is a terminal; undef at the
# end of input.
sub pq_read_secret_line {
    my ($prompt) = @_;
    require POSIX;
    my $tty = POSIX::isatty(0);
    my ( $term, $saved );
    if ($tty) {
        $term = POSIX::Termios->new;
        $term->getattr(0);
        $saved = $term->getlflag;
        $term->setlflag( $saved & ~POSIX::ECHO() );
        $term->setattr( 0, POSIX::TCSANOW() );
    }
    print {*STDERR} $prompt;
    my $line = <STDIN>;
    if ($tty) {
        $term->setlflag($saved);
        $term->setattr( 0, POSIX::TCSANOW() );
        print {*STDERR} "\n";
    }
    return if !defined $line;
    chomp $line;
    return pq_decode_utf8($line);
}

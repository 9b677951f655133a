# Password hashes, the strongest this system's crypt() really makes:
# yescrypt (memory-hard, libxcrypt's own default method), else SHA-512
# crypt with many rounds, else PBKDF2-HMAC-SHA256 (pure Perl, core
# Digest::SHA); and reading a password typed in a terminal. A stored hash
# of an older method or cost still checks, and pq_password_outdated says
# when a successful log-in should store a new one.
use strict;
use warnings;
use Digest::SHA qw(hmac_sha256);

# yescrypt at N = 2^15, r = 32: 128 MiB per hash, the memory of OWASP's
# scrypt guidance (N = 2^17, r = 8, p = 1).
my $PQ_YESCRYPT_PARAMS = 'jCT';
my $PQ_CRYPT_ROUNDS    = 656_000;
my $PQ_PBKDF2_ITER     = 600_000;
my %PQ_CRYPT_OK;
my @PQ_CRYPT64 = ( '.', '/', 0 .. 9, 'A' .. 'Z', 'a' .. 'z' );

# Some crypt() implementations ignore an unknown prefix and fall back to DES
# or return undef; check once per method that a cheap setting of it comes
# back as asked.
my %PQ_CRYPT_PROBE = (
    yescrypt => [ '$y$j75$zggYhthMRysvFtWwpWjTs/$', qr{\A[./0-9A-Za-z]{43}\z} ],
    crypt    => [ '$6$rounds=1000$pqsaltpqsalt$',   qr{\A[./0-9A-Za-z]{86}\z} ],
);

sub pq_crypt_method_ok {
    my ($method) = @_;
    if ( !defined $PQ_CRYPT_OK{$method} ) {
        my ( $setting, $rest ) = @{ $PQ_CRYPT_PROBE{$method} };
        my $probe = crypt 'probe', $setting;
        $PQ_CRYPT_OK{$method}
            = defined $probe
            && index( $probe, $setting ) == 0
            && substr( $probe, length $setting ) =~ $rest ? 1 : 0;
    }
    return $PQ_CRYPT_OK{$method};
}

# The method pq_hash_password uses here: 'yescrypt', 'crypt' or 'pbkdf2'.
sub pq_password_method {
    return ( grep { pq_crypt_method_ok($_) } qw(yescrypt crypt) )[0] || 'pbkdf2';
}

# Bytes in crypt's base-64, as yescrypt writes its salt: each three bytes
# little-endian, six bits a character, lowest first.
sub pq_crypt64 {
    my ($bytes) = @_;
    my $out = q{};
    for my $at ( map { $_ * 3 } 0 .. ( length($bytes) - 1 ) / 3 ) {
        my $group = substr $bytes, $at, 3;
        my $value = unpack 'V', $group . "\0" x ( 4 - length $group );
        $out .= $PQ_CRYPT64[ ( $value >> ( 6 * $_ ) ) & 63 ]
            for 0 .. ( 8 * length($group) - 1 ) / 6;
    }
    return $out;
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

# The start every hash of the method has, with today's cost.
sub pq_password_prefix {
    my ($method) = @_;
    return "\$y\$$PQ_YESCRYPT_PARAMS\$"     if $method eq 'yescrypt';
    return "\$6\$rounds=$PQ_CRYPT_ROUNDS\$" if $method eq 'crypt';
    return "\$pbkdf2-sha256\$$PQ_PBKDF2_ITER\$";
}

# Returns a self-describing hash string for the password (a character
# string; it is hashed as UTF-8). $method forces 'yescrypt', 'crypt' or
# 'pbkdf2'; a crypt method this system does not make falls back to the
# next one.
sub pq_hash_password {
    my ( $password, $method ) = @_;
    my $bytes = pq_encode_utf8($password);
    $method ||= pq_password_method();
    if ( $method eq 'yescrypt' ) {
        my $setting = pq_password_prefix($method) . pq_crypt64( pq_random_bytes(16) ) . q{$};
        my $hash    = crypt $bytes, $setting;
        return $hash if defined $hash && index( $hash, $setting ) == 0;
        $PQ_CRYPT_OK{yescrypt} = 0;
        $method = 'crypt';
    }
    if ( $method eq 'crypt' ) {
        my $salt   = join q{}, map { $PQ_CRYPT64[ $_ % 64 ] } unpack 'C16', pq_random_bytes(16);
        my $prefix = pq_password_prefix($method) . "$salt\$";
        my $hash   = crypt $bytes, $prefix;
        return $hash if defined $hash && index( $hash, $prefix ) == 0;
        $PQ_CRYPT_OK{crypt} = 0;
    }
    require MIME::Base64;
    my $salt = pq_random_bytes(16);
    return
          pq_password_prefix('pbkdf2')
        . MIME::Base64::encode_base64( $salt, q{} ) . q{$}
        . MIME::Base64::encode_base64( pq_pbkdf2_sha256( $bytes, $salt, $PQ_PBKDF2_ITER ), q{} );
}

# True when the stored hash is not what pq_hash_password makes here today
# (an older method or cost): after a successful log-in, store a new one.
sub pq_password_outdated {
    my ($stored) = @_;
    return index( $stored, pq_password_prefix( pq_password_method() ) ) != 0;
}

# True when the password matches the stored hash; an empty or unknown
# stored value never matches.
sub pq_check_password {
    my ( $password, $stored ) = @_;
    return 0 if !defined $password || !defined $stored || $stored eq q{};
    my $bytes = pq_encode_utf8($password);
    if ( $stored =~ /\A\$(?:y|6)\$/ ) {
        my $hash = crypt $bytes, $stored;
        return pq_equal( $hash, $stored );
    }
    if ( $stored =~ m{\A\$pbkdf2-sha256\$([0-9]{1,8})\$([A-Za-z0-9+/=]+)\$([A-Za-z0-9+/=]+)\z} ) {
        require MIME::Base64;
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

# Password hashes: SHA-512 crypt with many rounds where this system's crypt
# really does it, PBKDF2-HMAC-SHA256 (pure Perl, core Digest::SHA) where it
# does not; reading a password typed in a terminal; and the older
# command-line mode that stores a new hash in the script's own settings
# section (admin.pl keeps the hash in the data folder instead).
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
        my $got =
            MIME::Base64::encode_base64( pq_pbkdf2_sha256( $bytes, $salt, $iterations ), q{} );
        return pq_equal( $got, $want );
    }
    return 0;
}

# Replaces the value of the settings line "my $<name> = '...';" in a file,
# keeping its permissions; the file is rewritten through a temporary file.
# Returns '' on success or a message.
sub pq_set_setting_line {
    my ( $path, $name, $value ) = @_;
    return "the value cannot be stored in a settings line" if $value =~ /['\\\n\r]/;
    open my $in, '<:raw', $path or return "cannot read $path: $!";
    my @lines = <$in>;
    close $in;
    my $found = 0;
    for (@lines) {
        $found++ if s/\A(my \$\Q$name\E = )'[^'\n]*';/$1'$value';/;
    }
    return "no line \"my \$$name = '...';\" in $path" if $found != 1;
    my $mode = ( stat $path )[2] & oct 7777;
    my $tmp  = "$path.pqnew$$";
    open my $out, '>:raw', $tmp or return "cannot write $tmp: $!";
    my $ok = print {$out} @lines;
    $ok = close($out) && $ok;
    if ( !$ok || !chmod( $mode, $tmp ) || !rename( $tmp, $path ) ) {
        my $error = $!;
        unlink $tmp;
        return "cannot update $path: $error";
    }
    return q{};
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

# Command-line mode. When the script is run from a shell (not as a CGI) as
#   perl script.cgi --set-password
# it asks for a password twice, stores its hash in the settings line
# "my $<name> = '';" of the script itself, and exits. Otherwise it returns.
sub pq_cli_password_mode {
    my ( $name, $path ) = @_;
    return if defined $ENV{GATEWAY_INTERFACE} || defined $ENV{REQUEST_METHOD};
    return if !@ARGV                          || $ARGV[0] ne '--set-password';
    if ( !$path ) {
        require Cwd;
        $path = Cwd::abs_path($0);
    }
    my $first = pq_read_secret_line('New admin password: ');
    my $again = pq_read_secret_line('The same password again: ');
    my $error = q{};
    if ( !defined $first || !defined $again || $first ne $again ) {
        $error = 'the two passwords differ';
    }
    elsif ( length $first < 10 ) {
        $error = 'the password must be at least 10 characters long';
    }
    else {
        $error = pq_set_setting_line( $path, $name, pq_hash_password($first) );
    }
    if ( $error ne q{} ) {
        print {*STDERR} "Password not changed: $error.\n";
        exit 1;
    }
    print {*STDERR}
        "The admin password is set. Upload the changed script if you made it elsewhere.\n";
    exit 0;
}

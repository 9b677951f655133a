# The script's data folder and the two safe ways to change a file in it:
# rewriting through a lock file, a temporary file and a rename, and
# appending under an exclusive lock.
use strict;
use warnings;
use Fcntl qw(:flock O_RDWR O_CREAT O_WRONLY O_APPEND O_EXCL);

# Creates the folder (owner-only) on first use and returns its path.
sub pq_data_dir {
    my ($dir) = @_;
    if ( !-d $dir ) {
        my $old   = umask 077;
        my $made  = mkdir $dir, 0700;
        my $error = $!;
        umask $old;
        pq_fail(
            500,
            'The script could not create its data folder. ' . 'Please tell the site owner.',
            "mkdir $dir: $error"
        ) if !$made && !-d $dir;

        # On servers that read .htaccess this keeps the folder private even
        # while it still sits inside the web root.
        if ( open my $fh, '>', "$dir/.htaccess" ) {
            print {$fh} "Require all denied\nDeny from all\n";
            close $fh;
        }
    }
    pq_fail(
        500,
        'The script cannot write to its data folder. Please tell the site owner.',
        "$dir is not writable"
    ) if !-w $dir;
    return $dir;
}

# Reads a whole file as bytes; '' when it does not exist. With $shared
# true it reads under a shared flock (see pq_read_appended).
sub pq_read_file {
    my ( $path, $shared ) = @_;
    open my $fh, '<:raw', $path or do {
        return q{} if $!{ENOENT};
        pq_fail(
            500,
            'The script could not read its data. Please tell the site owner.',
            "open $path: $!"
        );
    };
    flock $fh, LOCK_SH if $shared;
    local $/ = undef;
    my $bytes = <$fh>;
    close $fh;
    return defined $bytes ? $bytes : q{};
}

# Holds "$path.lock" exclusively while $code runs; returns $code's result.
sub pq_with_lock {
    my ( $path, $code ) = @_;
    sysopen my $lock, "$path.lock", O_RDWR | O_CREAT,
        0600
        or pq_fail(
        500,
        'The script could not lock its data. Please tell the site owner.',
        "lock $path.lock: $!"
        );
    flock $lock,
        LOCK_EX
        or pq_fail(
        500,
        'The script could not lock its data. Please tell the site owner.',
        "flock $path.lock: $!"
        );
    my @result = eval { $code->() };
    my $err    = $@;
    close $lock;
    die $err if $err;
    return wantarray ? @result : $result[0];
}

# Read-modify-write. $code gets the current bytes ('' for a new file) and
# returns the new bytes, or undef to leave the file alone. Returns what
# $code returned. Readers never see a half-written file.
sub pq_rewrite_file {
    my ( $path, $code ) = @_;
    return pq_with_lock(
        $path,
        sub {
            my $new = $code->( pq_read_file($path) );
            return if !defined $new;
            my ($dir) = $path =~ m{\A(.*)/[^/]*\z};
            $dir = q{.} if !defined $dir || $dir eq q{};
            my ( $tmp, $fh );

            # A new name of our own in the same folder (so that rename
            # replaces atomically); O_EXCL never opens someone else's file.
            for ( 1 .. 20 ) {
                $tmp = sprintf '%s/.pqtmp%d-%08x', $dir, $$, int rand 0xFFFFFFFF;
                last if sysopen $fh, $tmp, O_WRONLY | O_CREAT | O_EXCL, 0600;
                undef $fh;
            }
            pq_fail(
                500,
                'The script could not save its data. Please tell the site owner.',
                "temporary file in $dir: $!"
            ) if !$fh;
            binmode $fh;
            my $written = print {$fh} $new;
            my $error   = $written ? q{} : "write $tmp: $!";
            if ( !close $fh ) {
                $error ||= "close $tmp: $!";
            }
            if ( !$error && !rename $tmp, $path ) {
                $error = "rename to $path: $!";
            }
            if ($error) {
                unlink $tmp;
                pq_fail( 500, 'The script could not save its data. Please tell the site owner.',
                    $error );
            }
            return $new;
        }
    );
}

# Appends bytes (one record) under an exclusive lock of the file itself.
sub pq_append_file {
    my ( $path, $bytes ) = @_;
    sysopen my $fh, $path, O_WRONLY | O_APPEND | O_CREAT,
        0600
        or pq_fail(
        500,
        'The script could not save its data. Please tell the site owner.',
        "open $path: $!"
        );
    binmode $fh;
    flock $fh,
        LOCK_EX
        or pq_fail(
        500,
        'The script could not lock its data. Please tell the site owner.',
        "flock $path: $!"
        );
    my $ok = print {$fh} $bytes;
    $ok = close($fh) && $ok;
    pq_fail(
        500,
        'The script could not save its data. Please tell the site owner.',
        "append $path: $!"
    ) if !$ok;
    return 1;
}

# Reads a file that others append to, under a shared lock, so that no
# half-written record is seen. '' when it does not exist.
sub pq_read_appended {
    my ($path) = @_;
    return pq_read_file( $path, 1 );
}

# One field of a tab-separated record line: backslash, tab, CR and LF
# written as \\ \t \r \n, so a value can never split its line or its record.
sub pq_escape_field {
    my ($s) = @_;
    $s = q{} if !defined $s;
    $s =~ s/([\\\t\n\r])/$1 eq "\\" ? "\\\\" : $1 eq "\t" ? "\\t" : $1 eq "\n" ? "\\n" : "\\r"/ge;
    return $s;
}

sub pq_unescape_field {
    my ($s) = @_;
    $s =~ s/\\([\\tnr])/$1 eq 't' ? "\t" : $1 eq 'n' ? "\n" : $1 eq 'r' ? "\r" : "\\"/ge;
    return $s;
}

# One-time codes that only the site's owner can read: the script writes a
# code into a file of its data folder, "<prefix>-<16 hex>.txt" (the name is
# random too, so that even a data folder served by mistake does not give it
# away), and the owner copies it from there by FTP into a form. The admin
# areas use one to choose the first password ('admin-setup'), every check
# page one to show its details ('check-code').
use strict;
use warnings;

# The path of the code file, or undef.
sub pq_owner_code_file {
    my ( $dir, $prefix ) = @_;
    opendir my $dh, $dir or return;
    my ($name) = sort map { /\A(\Q$prefix\E-[0-9a-f]{16}\.txt)\z/ ? $1 : () } readdir $dh;
    closedir $dh;
    return defined $name ? "$dir/$name" : undef;
}

# The code (made on first use) and the name of its file.
sub pq_owner_code {
    my ( $dir, $prefix ) = @_;
    return pq_with_lock(
        "$dir/$prefix",
        sub {
            my $file = pq_owner_code_file( $dir, $prefix );
            if ( !defined $file ) {
                my @alphabet = ( 'A' .. 'H', 'J' .. 'N', 'P' .. 'Z', 2 .. 9 );
                my $code     = join q{-}, map {
                    join q{}, map { $alphabet[ $_ % @alphabet ] } unpack 'C4', pq_random_bytes(4)
                } 1 .. 3;
                $file = "$dir/$prefix-" . unpack( 'H*', pq_random_bytes(8) ) . '.txt';
                pq_replace_file( $file, "$code\n" );
            }
            my $code = pq_read_file($file);
            $code =~ s/\s+//g;
            my ($name) = $file =~ m{([^/]+)\z};
            return ( $code, $name );
        }
    );
}

# Whether $typed is the code (case, spaces and hyphens aside).
sub pq_owner_code_matches {
    my ( $dir, $prefix, $typed ) = @_;
    my $file = pq_owner_code_file( $dir, $prefix );
    return 0 if !defined $file || !defined $typed;
    my $want = uc pq_read_file($file);
    ( my $got = uc $typed ) =~ s/[\s-]+//g;
    $want =~ s/[\s-]+//g;
    return $want ne q{} && pq_equal( $got, $want );
}

# Uses the code up: the next pq_owner_code makes a new one.
sub pq_owner_code_spend {
    my ( $dir, $prefix ) = @_;
    pq_with_lock(
        "$dir/$prefix",
        sub {
            my $file = pq_owner_code_file( $dir, $prefix );
            unlink $file if defined $file;
        }
    );
    return;
}

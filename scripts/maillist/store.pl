# SPDX-License-Identifier: MIT
use strict;
use warnings;
use Digest::SHA qw(sha256_hex);

# The subscribers and the confirmations still open, each a text file in
# the data folder changed only through pq_rewrite_file (a lock file, a
# temporary file and a rename), so a reader always sees a whole file and
# two requests never lose each other's change.
#
# subscribers.txt, one confirmed subscriber a line:
#   address TAB token TAB time joined TAB how
# token: 32 hex digits, the subscriber's own secret (it is in the links to
# leave the list and to write to it); how: "confirmed" (double opt-in),
# "admin" (added in the admin area) or "member" (added by Member Login).
# Lines starting with "#" and lines that do not parse are kept as they are
# and otherwise ignored.
#
# pending.txt, one open confirmation a line:
#   sha256 of the confirmation token TAB address TAB time asked

my $ML_TOKEN_RE = qr/[0-9a-f]{32}/;

sub ml_subscribers_file { return "$_[0]/subscribers.txt" }
sub ml_pending_file     { return "$_[0]/pending.txt" }

# Addresses are compared without regard to case.
sub ml_address_key {
    my ($address) = @_;
    return lc $address;
}

sub ml_parse_subscriber {
    my ($line) = @_;
    my ( $address, $token, $time, $how ) = split /\t/, $line, -1;
    return
           if !defined $how
        || $token !~ /\A$ML_TOKEN_RE\z/
        || $time  !~ /\A[0-9]{1,12}\z/
        || !pq_valid_email($address);
    return { address => $address, token => $token, time => $time, how => $how };
}

# Every subscriber, in the order they joined.
sub ml_read_subscribers {
    my ($dir) = @_;
    return [
        grep {defined} map { ml_parse_subscriber($_) } split /\n/,
        pq_read_file( ml_subscribers_file($dir) )
    ];
}

# A list of thousands is searched in the file's bytes, not line by line:
# the token is 32 hex digits between tabs.
sub ml_find_by_token {
    my ( $dir, $token ) = @_;
    return if !defined $token || $token !~ /\A$ML_TOKEN_RE\z/;
    my $bytes = pq_read_file( ml_subscribers_file($dir) );
    my $at    = index $bytes, "\t$token\t";
    return if $at < 0;
    my $start = rindex( $bytes, "\n", $at ) + 1;
    my $end   = index $bytes, "\n", $at;
    $end = length $bytes if $end < 0;
    return ml_parse_subscriber( substr $bytes, $start, $end - $start );
}

# The subscriber with this address (any case) in the file's bytes, or
# undef; found by a search in the bytes, so thousands cost little.
sub ml_find_in_bytes {
    my ( $bytes, $address ) = @_;
    my $lower = lc "\n$bytes";
    my $at    = index $lower, "\n" . ml_address_key($address) . "\t";
    return if $at < 0;
    my $end = index $bytes, "\n", $at;
    $end = length $bytes if $end < 0;
    return ml_parse_subscriber( substr $bytes, $at, $end - $at );
}

sub ml_find_by_address {
    my ( $dir, $address ) = @_;
    return ml_find_in_bytes( pq_read_file( ml_subscribers_file($dir) ), $address );
}

# Adds a confirmed subscriber. Returns ('added', $subscriber) or
# ('already', $subscriber) when the address was on the list before.
sub ml_add_subscriber {
    my ( $dir, $address, $how, $now ) = @_;
    my ( $result, $sub );
    pq_rewrite_file(
        ml_subscribers_file($dir),
        sub {
            my ($bytes) = @_;
            my $old = ml_find_in_bytes( $bytes, $address );
            if ($old) {
                ( $result, $sub ) = ( 'already', $old );
                return;
            }
            $sub = {
                address => $address,
                token   => unpack( 'H*', pq_random_bytes(16) ),
                time    => defined $now ? $now : time,
                how     => $how
            };
            $result = 'added';
            $bytes .= "\n" if $bytes ne q{} && $bytes !~ /\n\z/;
            return $bytes . join( "\t", @{$sub}{qw(address token time how)} ) . "\n";
        }
    );
    return ( $result, $sub );
}

# Removes the subscribers for which $match returns true; returns them.
# Only lines holding $hint (lower case) are looked at closely.
sub ml_remove_subscribers {
    my ( $dir, $hint, $match ) = @_;
    my @gone;
    pq_rewrite_file(
        ml_subscribers_file($dir),
        sub {
            my ($bytes) = @_;
            return if index( lc $bytes, $hint ) < 0;
            my $out = q{};
            for my $line ( split /^/, $bytes ) {
                if ( index( lc $line, $hint ) >= 0 ) {
                    ( my $text = $line ) =~ s/\n\z//;
                    my $sub = ml_parse_subscriber($text);
                    if ( $sub && $match->($sub) ) {
                        push @gone, $sub;
                        next;
                    }
                }
                $out .= $line;
            }
            return @gone ? $out : undef;
        }
    );
    return @gone;
}

sub ml_remove_by_token {
    my ( $dir, $token ) = @_;
    return if !defined $token || $token !~ /\A$ML_TOKEN_RE\z/;
    my ($gone) = ml_remove_subscribers( $dir, "\t$token\t", sub { $_[0]{token} eq $token } );
    return $gone;
}

sub ml_remove_address {
    my ( $dir, $address ) = @_;
    my $key = ml_address_key($address);
    my ($gone)
        = ml_remove_subscribers( $dir, $key, sub { ml_address_key( $_[0]{address} ) eq $key } );
    return $gone;
}

# Records a request to join and returns its confirmation token (only its
# hash is kept). Requests older than $max_age seconds are dropped here.
sub ml_add_pending {
    my ( $dir, $address, $max_age ) = @_;
    my $token = unpack 'H*', pq_random_bytes(16);
    my $now   = time;
    pq_rewrite_file(
        ml_pending_file($dir),
        sub {
            my ($bytes) = @_;
            my $out     = join q{}, map {"$_\n"} grep {
                my ( $hash, $addr, $time ) = split /\t/;
                defined $time && $time =~ /\A[0-9]+\z/ && $time > $now - $max_age
            } split /\n/, $bytes;
            return $out . sha256_hex($token) . "\t$address\t$now\n";
        }
    );
    return $token;
}

# Uses up a confirmation token: the address it was made for, or undef when
# it is unknown, already used or older than $max_age seconds.
sub ml_take_pending {
    my ( $dir, $token, $max_age ) = @_;
    return if !defined $token || $token !~ /\A$ML_TOKEN_RE\z/;
    my $hash = sha256_hex($token);
    my $now  = time;
    my $address;
    pq_rewrite_file(
        ml_pending_file($dir),
        sub {
            my ($bytes) = @_;
            my $out     = q{};
            my $found   = 0;
            for my $line ( split /\n/, $bytes ) {
                my ( $h, $addr, $time ) = split /\t/, $line;
                next if !defined $time || $time !~ /\A[0-9]+\z/ || $time <= $now - $max_age;
                if ( !$found && pq_equal( $h, $hash ) ) {
                    ( $found, $address ) = ( 1, $addr );
                    next;
                }
                $out .= "$line\n";
            }
            return $out eq $bytes && !$found ? undef : $out;
        }
    );
    return $address;
}

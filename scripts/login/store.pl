# SPDX-License-Identifier: MIT
use strict;
use warnings;
use Digest::SHA qw(sha256_hex);

# The members' accounts, the single-use tokens mailed to them and the
# sessions, each a text file in the data folder changed only through
# pq_rewrite_file, so a reader always sees a whole file and two requests
# never lose each other's change.
#
# accounts.txt:  user TAB e-mail TAB password hash TAB state TAB created
#                TAB list   (state "pending", with no hash, until the
#                password is chosen behind the mailed link, then "active";
#                list 1: add to the mailing list)
# tokens.txt:    sha256 of the token TAB purpose TAB user TAB expiry
# sessions.txt:  sha256 of the session id TAB user TAB expiry
# Tokens and session ids themselves are never stored.

my @LG_ACCOUNT = qw(user email hash state created list);

sub lg_file {
    my ( $dir, $name ) = @_;
    return "$dir/$name.txt";
}

sub lg_user_key { return lc $_[0] }

sub lg_parse_accounts {
    my ($bytes) = @_;
    my @accounts;
    for my $line ( split /\n/, $bytes ) {
        my @f = split /\t/, $line, -1;
        next if @f != @LG_ACCOUNT || $f[0] eq q{} || $f[3] !~ /\A(?:pending|active)\z/;
        my %account;
        @account{@LG_ACCOUNT} = @f;
        push @accounts, \%account;
    }
    return \@accounts;
}

sub lg_read_accounts {
    my ($dir) = @_;
    return lg_parse_accounts( pq_read_file( lg_file( $dir, 'accounts' ) ) );
}

# The account whose user name or e-mail address is $who (any case).
sub lg_find_account {
    my ( $accounts, $who ) = @_;
    my $key = lg_user_key($who);
    for my $account ( @{$accounts} ) {
        return $account if lg_user_key( $account->{user} ) eq $key || lc $account->{email} eq $key;
    }
    return;
}

# Runs $change on the accounts under the lock; it returns true to store
# them. Returns what $change returned.
sub lg_change_accounts {
    my ( $dir, $change ) = @_;
    my $result;
    pq_rewrite_file(
        lg_file( $dir, 'accounts' ),
        sub {
            my $accounts = lg_parse_accounts( $_[0] );
            $result = $change->($accounts);
            return if !$result;
            return join q{}, map {
                join( "\t", map { defined $_ ? $_ : q{} } @{$_}{@LG_ACCOUNT} ) . "\n"
            } @{$accounts};
        }
    );
    return $result;
}

# Rewrites a file of "hash TAB ... TAB expiry" lines: expired lines go,
# $change gets the rest (array refs) and returns true to store them.
sub lg_change_expiring {
    my ( $dir, $name, $change ) = @_;
    my $now = time;
    my $result;
    pq_rewrite_file(
        lg_file( $dir, $name ),
        sub {
            my @rows = grep { @{$_} >= 3 && $_->[-1] =~ /\A[0-9]{1,12}\z/ && $_->[-1] > $now }
                map { [ split /\t/ ] } split /\n/, $_[0];
            $result = $change->( \@rows );
            return if !$result;
            return join q{}, map { join( "\t", @{$_} ) . "\n" } @rows;
        }
    );
    return $result;
}

# A new single-use token for $user and $purpose ('confirm' or 'reset'),
# valid for $seconds. Earlier tokens of that user and purpose stop working,
# unless $keep_others (a sign-up sent again must not void the first link).
sub lg_new_token {
    my ( $dir, $purpose, $user, $seconds, $keep_others ) = @_;
    my $token = unpack 'H*', pq_random_bytes(16);
    lg_change_expiring(
        $dir, 'tokens',
        sub {
            my ($rows) = @_;
            @{$rows} = grep { !( $_->[1] eq $purpose && $_->[2] eq $user ) } @{$rows}
                if !$keep_others;
            push @{$rows}, [ sha256_hex($token), $purpose, $user, time + $seconds ];
            return 1;
        }
    );
    return $token;
}

# The user a token was made for, or undef (unknown, used or expired). With
# $keep true the token stays valid (to show a form), else it is used up.
sub lg_use_token {
    my ( $dir, $purpose, $token, $keep ) = @_;
    return if !defined $token || $token !~ /\A[0-9a-f]{32}\z/;
    my $hash = sha256_hex($token);
    my $user;
    lg_change_expiring(
        $dir, 'tokens',
        sub {
            my ($rows) = @_;
            my @kept;
            for my $row ( @{$rows} ) {
                if ( !defined $user && $row->[1] eq $purpose && pq_equal( $row->[0], $hash ) ) {
                    $user = $row->[2];
                    next if !$keep;
                }
                push @kept, $row;
            }
            @{$rows} = @kept;
            return !$keep;
        }
    );
    return $user;
}

# Voids every token of $user for $purpose.
sub lg_drop_tokens {
    my ( $dir, $purpose, $user ) = @_;
    lg_change_expiring(
        $dir, 'tokens',
        sub {
            my $before = @{ $_[0] };
            @{ $_[0] } = grep { !( $_->[1] eq $purpose && $_->[2] eq $user ) } @{ $_[0] };
            return @{ $_[0] } != $before;
        }
    );
    return;
}

sub lg_new_session {
    my ( $dir, $user, $seconds ) = @_;
    my $id = unpack 'H*', pq_random_bytes(16);
    lg_change_expiring(
        $dir,
        'sessions',
        sub {
            push @{ $_[0] }, [ sha256_hex($id), $user, time + $seconds ];
            return 1;
        }
    );
    return $id;
}

# The session of the id: { hash, user, expiry }, or undef.
sub lg_find_session {
    my ( $dir, $id ) = @_;
    return if !defined $id || $id !~ /\A[0-9a-f]{32}\z/;
    my $hash = sha256_hex($id);
    for my $line ( split /\n/, pq_read_file( lg_file( $dir, 'sessions' ) ) ) {
        my ( $h, $user, $expiry ) = split /\t/, $line;
        next if !defined $expiry || $expiry !~ /\A[0-9]{1,12}\z/ || $expiry <= time;
        return { hash => $h, user => $user, expiry => $expiry } if pq_equal( $h, $hash );
    }
    return;
}

# Ends the sessions for which $match (given hash and user) is true.
sub lg_end_sessions {
    my ( $dir, $match ) = @_;
    lg_change_expiring(
        $dir,
        'sessions',
        sub {
            my $before = @{ $_[0] };
            @{ $_[0] } = grep { !$match->( $_->[0], $_->[1] ) } @{ $_[0] };
            return @{ $_[0] } != $before;
        }
    );
    return;
}

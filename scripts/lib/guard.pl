# Protection against abuse: the server-side secret, signed form tokens, the
# honeypot field and the per-client rate limit.
use strict;
use warnings;
use Digest::SHA qw(hmac_sha256_hex sha256_hex);

sub pq_random_bytes {
    my ($count) = @_;
    open my $fh, '<:raw', '/dev/urandom'
        or pq_fail( 500, 'The server has no source of random numbers.', "/dev/urandom: $!" );
    my $bytes = q{};
    while ( length $bytes < $count ) {
        my $got = read $fh, $bytes, $count - length $bytes, length $bytes;
        pq_fail( 500, 'The server has no source of random numbers.', "/dev/urandom: $!" )
            if !$got;
    }
    close $fh;
    return $bytes;
}

# Compares two strings in time that depends only on their lengths.
sub pq_equal {
    my ( $left, $right ) = @_;
    return 0 if !defined $left || !defined $right || length $left != length $right;
    my $diff = 0;
    $diff |= ord( substr $left, $_, 1 ) ^ ord( substr $right, $_, 1 ) for 0 .. length($left) - 1;
    return $diff == 0 ? 1 : 0;
}

# The key in "<dir>/secret.key", made from /dev/urandom on first use.
# It never leaves the server.
sub pq_server_key {
    my ($dir) = @_;
    my $path  = "$dir/secret.key";
    my $key   = pq_read_file($path);
    return $key if $key =~ /\A[0-9a-f]{64}\z/;
    return pq_rewrite_file(
        $path,
        sub {
            my ($current) = @_;
            return $current if $current =~ /\A[0-9a-f]{64}\z/;
            return unpack 'H*', pq_random_bytes(32);
        }
    ) || pq_read_file($path);
}

# A token for one form and one visitor: "<issue time>.<nonce>.<client
# tag>.<mac>". The tag ties it to the network address the form was sent
# to, so a token fetched by one machine cannot be handed to other people's
# browsers to post from their addresses (past the per-client limits).
sub pq_client_tag {
    my ( $key, $client ) = @_;
    return substr hmac_sha256_hex( "client|$client", $key ), 0, 16;
}

sub pq_make_token {
    my ( $key, $form, $now, $client ) = @_;
    $now    = time            if !defined $now;
    $client = pq_client_net() if !defined $client;
    my $nonce = unpack 'H*', pq_random_bytes(8);
    my $tag   = pq_client_tag( $key, $client );
    my $mac   = hmac_sha256_hex( "$form|$now|$nonce|$tag", $key );
    return "$now.$nonce.$tag.$mac";
}

# Checks a token. Returns '' when it is good, else one of 'missing',
# 'forged', 'too_fast' (younger than min_age seconds) or 'expired' (older
# than max_age seconds). A genuine token made for another address counts
# as missing: the visitor is simply shown the form again with a fresh one
# (an address can change between two requests).
sub pq_check_token {
    my ( $key, $form, $token, %opt ) = @_;
    my $now     = defined $opt{now}     ? $opt{now}     : time;
    my $min_age = defined $opt{min_age} ? $opt{min_age} : 3;
    my $max_age = defined $opt{max_age} ? $opt{max_age} : 86_400;
    my $client  = defined $opt{client}  ? $opt{client}  : pq_client_net();
    return 'missing' if !defined $token || $token eq q{};
    my ( $issued, $nonce, $tag, $mac ) =
        $token =~ /\A([0-9]{1,12})\.([0-9a-f]{16})\.([0-9a-f]{16})\.([0-9a-f]{64})\z/
        or return 'forged';
    return 'forged'   if !pq_equal( $mac, hmac_sha256_hex( "$form|$issued|$nonce|$tag", $key ) );
    return 'forged'   if $issued > $now + 60;
    return 'missing'  if !pq_equal( $tag, pq_client_tag( $key, $client ) );
    return 'too_fast' if $now - $issued < $min_age;
    return 'expired'  if $max_age > 0 && $now - $issued > $max_age;
    return q{};
}

my $PQ_HONEYPOT = 'pq_website';

# Hidden inputs for a form: its token and the honeypot, which people never
# see and robots tend to fill in.
sub pq_guard_fields {
    my ( $key, $form ) = @_;
    return
          '<input type="hidden" name="pq_token" value="'
        . pq_html( pq_make_token( $key, $form ) )
        . "\">\n<div class=\"pq-hp\" aria-hidden=\"true\"><label for=\"$PQ_HONEYPOT\">"
        . "Leave this field empty</label><input type=\"text\" id=\"$PQ_HONEYPOT\" "
        . "name=\"$PQ_HONEYPOT\" value=\"\" tabindex=\"-1\" autocomplete=\"off\"></div>\n";
}

# '' when the posted form passes, else 'honeypot' or a pq_check_token code.
sub pq_check_guard {
    my ( $key, $form, $fields, %opt ) = @_;
    return 'honeypot' if defined $fields->{$PQ_HONEYPOT} && $fields->{$PQ_HONEYPOT} ne q{};
    return pq_check_token( $key, $form, $fields->{pq_token}, %opt );
}

my $PQ_FORGED_MESSAGE = 'This form did not come from this site, or it was changed on the way. '
    . 'Please reload the form page and try again.';

# What becomes of a posted form, after the guard and the visitor's input
# are checked. A filled honeypot ends the request (400, refused => message),
# and so does a forged token (403, forged => message, by default one that
# asks to reload the form page). Otherwise returns the notes to show with
# the form again: the visitor's errors (errors => [...]) when there are any,
# else the notice for a token that was missing, too quick or too old
# (notices => { missing => .., too_fast => .., expired => .. }). An empty
# list: accept the post. min_age and max_age go to pq_check_guard.
sub pq_guard_notes {
    my ( $key, $form, $fields, %arg ) = @_;
    my $guard = pq_check_guard(
        $key, $form, $fields,
        min_age => $arg{min_age},
        max_age => $arg{max_age}
    );
    pq_fail( 400, $arg{refused}, 'honeypot field filled' ) if $guard eq 'honeypot';
    pq_fail( 403, defined $arg{forged} ? $arg{forged} : $PQ_FORGED_MESSAGE, 'forged form token' )
        if $guard eq 'forged';
    return @{ $arg{errors} } if $arg{errors} && @{ $arg{errors} };
    return                   if $guard eq q{};
    my $notice = $arg{notices} ? $arg{notices}{$guard} : undef;
    die "no notice for a form token that is $guard\n" if !defined $notice;
    return $notice;
}

# The visitor's address as the server saw it.
sub pq_client_id {
    return defined $ENV{REMOTE_ADDR} && $ENV{REMOTE_ADDR} ne q{} ? $ENV{REMOTE_ADDR} : 'unknown';
}

# The visitor's network for limits and tokens: the IPv4 address, or the
# /64 prefix of an IPv6 address, since one household or server usually
# holds a whole /64 and could otherwise take a fresh address per request.
sub pq_client_net {
    my $addr = pq_client_id();
    return $addr if index( $addr, q{:} ) < 0;
    my ($ip) = $addr =~ /\A\[?([0-9A-Fa-f:.]+)(?:%[^\]]*)?\]?\z/ or return $addr;
    return $1 if $ip =~ /\A::ffff:([0-9]{1,3}(?:\.[0-9]{1,3}){3})\z/i;
    my ( $head, $tail ) = split /::/, $ip, 2;
    my @head = $head eq q{} ? () : split /:/, $head, -1;
    my @tail = defined $tail && $tail ne q{} ? split /:/, $tail, -1 : ();
    my $quad = @tail && $tail[-1] =~ /\./ ? 1 : 0;
    my @groups =
        defined $tail ? ( @head, ('0') x ( 8 - @head - @tail - $quad ), @tail ) : @head;
    return $addr if @groups < 4 || grep { !/\A[0-9A-Fa-f]{1,4}\z/ } @groups[ 0 .. 3 ];
    return join( q{:}, map { sprintf '%x', hex } @groups[ 0 .. 3 ] ) . '::/64';
}

# Rate limits kept in "<dir>/ratelimit.txt". Each rule is a hash:
# { name => 'client', id => $ENV{REMOTE_ADDR}, max => 5, window => 3600 }.
# A rule with max 0 never refuses. Either every rule has room and the
# attempt is counted against each of them, or nothing is counted and the
# name of the first full rule is returned. Returns '' when allowed.
# Ids are stored only as hashes.
sub pq_rate_limit {
    my ( $dir, @rules ) = @_;
    @rules = grep { $_->{max} && $_->{max} > 0 } @rules;
    return q{} if !@rules;
    my $now     = time;
    my $refused = q{};
    pq_rewrite_file(
        "$dir/ratelimit.txt",
        sub {
            my ($bytes) = @_;
            my %entry;
            for my $line ( split /\n/, $bytes ) {
                my ( $hash, $window, $times ) = split /\t/, $line;
                next if !defined $times || $window !~ /\A[0-9]+\z/ || $hash !~ /\A[0-9a-f]{64}\z/;
                my @kept = grep { /\A[0-9]+\z/ && $_ > $now - $window } split /,/, $times;
                $entry{$hash} = [ $window, @kept ] if @kept;
            }
            my @hashes;
            for my $rule (@rules) {
                my $hash =
                    sha256_hex( "$rule->{name}\0" . ( defined $rule->{id} ? $rule->{id} : q{} ) );
                my $window = $rule->{window} || 3600;
                my $times = $entry{$hash} ? [ @{ $entry{$hash} }[ 1 .. $#{ $entry{$hash} } ] ] : [];
                my $recent = grep { $_ > $now - $window } @{$times};
                if ( $recent >= $rule->{max} ) {
                    $refused = $rule->{name};
                    last;
                }
                push @hashes, [ $hash, $window, $times ];
            }
            if ( $refused eq q{} ) {
                $entry{ $_->[0] } = [ $_->[1], @{ $_->[2] }, $now ] for @hashes;
            }
            return join q{}, map {
                "$_\t$entry{$_}[0]\t"
                    . join( q{,}, @{ $entry{$_} }[ 1 .. $#{ $entry{$_} } ] ) . "\n"
                }
                sort keys %entry;
        }
    );
    return $refused;
}

# pq_rate_limit for a post about to be accepted, ending the request with 429
# when a rule is full: each rule carries the visitor's message for that
# case (message => ...); the log names the rule.
sub pq_enforce_limits {
    my ( $dir, @rules ) = @_;
    my $refused = pq_rate_limit( $dir, @rules );
    return if $refused eq q{};
    my ($rule) = grep { $_->{name} eq $refused } @rules;
    pq_fail( 429, $rule->{message}, "$refused limit reached" );
    return;
}

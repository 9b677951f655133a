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

    # Read from the system, not sent by anyone: clean for perl -T once the
    # length is right.
    my ($clean) = $bytes =~ /\A(.{$count})\z/s
        or
        pq_fail( 500, 'The server has no source of random numbers.', '/dev/urandom: short read' );
    return $clean;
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
    my ( $issued, $nonce, $tag, $mac )
        = $token =~ /\A([0-9]{1,12})\.([0-9a-f]{16})\.([0-9a-f]{16})\.([0-9a-f]{64})\z/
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

# "host" or "host:port" (a port other than 80 and 443) of an absolute
# http(s) URL, lower case; undef for anything else (Origin "null" too).
sub pq_url_host {
    my ($url) = @_;
    return if !defined $url;
    my ( $host, $port )
        = $url
        =~ m{\Ahttps?://(?:[^/?#\@]*\@)?(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(?::([0-9]{0,5}))?(?:[/?#]|\z)}
        or return;
    return pq_host_port( $host, $port );
}

sub pq_host_port {
    my ( $host, $port ) = @_;
    $host = lc $host;
    $host =~ s/\.\z//;
    return $host if !defined $port || $port eq q{} || $port == 80 || $port == 443;
    return "$host:" . ( $port + 0 );
}

# The host the request was sent to, as pq_url_host writes it.
sub pq_request_host {
    my $host = defined $ENV{HTTP_HOST} ? $ENV{HTTP_HOST} : q{};
    if ( my ( $name, $port )
        = $host =~ /\A(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(?::([0-9]{0,5}))?\z/ )
    {
        return pq_host_port( $name, $port );
    }
    return if !defined $ENV{SERVER_NAME} || $ENV{SERVER_NAME} !~ /\A[A-Za-z0-9._:\[\]-]+\z/;
    return pq_host_port( $ENV{SERVER_NAME}, $ENV{SERVER_PORT} );
}

# Whether the page that sent the post belongs to the site: its Origin (or,
# without one, its Referer), when the browser sent either, must name the
# host the request was sent to or the host of $home (the site's home page:
# a site may be reached under more than one name). A browser sends Origin
# "null" from pages that are no site's (a file, a sandbox): not the site's.
sub pq_same_site {
    my ($home) = @_;
    my $from = $ENV{HTTP_ORIGIN};
    $from = $ENV{HTTP_REFERER} if !defined $from || $from eq q{};
    return 1 if !defined $from || $from eq q{};
    my $host = pq_url_host($from);
    return 0 if !defined $host;
    for my $ours ( pq_request_host(), pq_url_host($home) ) {
        return 1 if defined $ours && $ours eq $host;
    }
    return 0;
}

# Marks a form token as used, in "<dir>/spent-tokens.txt" (kept under the
# lock; entries older than $keep seconds go). $then runs under that lock
# before the token is written down, and the token is written only when it
# returns true. Returns 'spent' when the token was used before, else ''
# or whatever false value $then returned.
sub pq_spend_token {
    my ( $dir, $token, $keep, $then ) = @_;
    my ( $issued, $mac )
        = $token =~ /\A([0-9]{1,12})\.[0-9a-f]{16}\.[0-9a-f]{16}\.([0-9a-f]{64})\z/
        or return 'spent';
    my $now    = time;
    my $result = q{};
    pq_rewrite_file(
        "$dir/spent-tokens.txt",
        sub {
            my ($bytes) = @_;
            my @kept = grep { /\A([0-9]{1,12})\t[0-9a-f]{64}\z/ && $1 >= $now - $keep } split /\n/,
                $bytes;
            if ( grep { substr( $_, -64 ) eq $mac } @kept ) {
                $result = 'spent';
                return;
            }
            my $go = $then ? $then->() : 1;
            if ( !$go ) {
                $result = $go;
                return;
            }
            return join q{}, map {"$_\n"} @kept, "$issued\t$mac";
        }
    );
    return $result;
}

my %PQ_ACCEPT_NOTICES = (
    robot => 'Nothing has been sent yet: the form came back filled in as if by a program. '
        . 'Please check what you typed and press %s.',
    foreign => 'Nothing has been sent yet, because the form came from a page that is not part '
        . 'of this site. If you meant to send it, please check what you typed and press %s.',
    forged => 'Nothing has been sent yet: the form was changed on its way here. '
        . 'Please check what you typed and press %s.',
    too_fast => 'That was very quick. Please check what you typed and press %s again.',
    spent    => 'This form has been sent once already. To send it once more, press %s.',
);
my %PQ_ACCEPT_STATUS
    = ( robot => 400, foreign => 403, forged => 403, too_fast => 200, spent => 409 );

# Whether to accept a posted form: the one call every kind makes before it
# acts on a post. Returns undef to accept it; otherwise the refusal, to
# show with the form again (everything typed kept):
#   { status => HTTP status, html => the notes box, reason => code,
#     notes => [texts], headers => { 'Retry-After' => seconds } }
# Arguments (by name): dir, key, form (the token's form name), fields,
# errors => [the visitor's mistakes], limits => [pq_rate_limit rules, each
# with its message], global => [max, window, message] (the rule 'all' of
# every visitor together), home => the site's home page URL, button => the
# button's label for the notes, min_age / max_age (the token's), notices
# => { reason => text } to word a note in the kind's own terms.
# In order: the honeypot (missing or filled: a robot), the page it came
# from (pq_same_site), a token when one was sent (forged, or too quick;
# one of another address or expired counts as none), the mistakes, the
# limits, and a token used before. A post from a page of the site without
# a token (a form pasted into the site's pages) is accepted on the first
# press when all of these pass.
sub pq_accept_post {
    my (%arg)  = @_;
    my $fields = $arg{fields};
    my @limits = @{ $arg{limits} || [] };
    if ( $arg{global} ) {
        my ( $max, $window, $message ) = @{ $arg{global} };
        push @limits, { name => 'all', max => $max, window => $window, message => $message };
    }
    my $button  = defined $arg{button} ? $arg{button} : 'Send';
    my $refusal = sub {
        my ( $reason, $detail, %extra ) = @_;
        my $text
            = $arg{notices} && defined $arg{notices}{$reason}
            ? $arg{notices}{$reason}
            : sprintf $PQ_ACCEPT_NOTICES{$reason}, $button;
        pq_log("post held back: $detail");
        return {
            status  => $PQ_ACCEPT_STATUS{$reason},
            reason  => $reason,
            notes   => [$text],
            html    => pq_notice_html($text),
            headers => {},
            %extra
        };
    };
    my $trap = $fields->{$PQ_HONEYPOT};
    return $refusal->( 'robot', 'honeypot field missing' ) if !defined $trap;
    return $refusal->( 'robot', 'honeypot field filled' )  if $trap ne q{};
    return $refusal->(
        'foreign', 'sent from another site (' . ( $ENV{HTTP_ORIGIN} || $ENV{HTTP_REFERER} ) . ')'
    ) if !pq_same_site( $arg{home} );

    my $token = $fields->{pq_token};
    my $state = 'none';
    if ( defined $token && $token ne q{} ) {
        $state = pq_check_token(
            $arg{key}, $arg{form}, $token,
            min_age => $arg{min_age},
            max_age => $arg{max_age}
        );
        return $refusal->( 'forged', 'forged form token' ) if $state eq 'forged';
    }
    if ( $arg{errors} && @{ $arg{errors} } ) {
        return {
            status  => 200,
            reason  => 'errors',
            notes   => [ @{ $arg{errors} } ],
            html    => pq_notes_html( @{ $arg{errors} } ),
            headers => {}
        };
    }
    return $refusal->( 'too_fast', 'form sent too quickly' ) if $state eq 'too_fast';

    my ( $full, $wait ) = ( q{}, 0 );
    my $count = sub {
        ( $full, $wait ) = pq_count_limits( $arg{dir}, @limits );
        return $full eq q{} ? 1 : 0;
    };
    my $spent = q{};
    if ( $state eq q{} ) {
        my $keep = $arg{max_age} && $arg{max_age} > 0 ? $arg{max_age} : 7 * 86_400;
        $spent = pq_spend_token( $arg{dir}, $token, $keep, $count );
    }
    else {
        $count->();
    }
    return $refusal->( 'spent', 'form token used before' ) if $spent eq 'spent';
    if ( $full ne q{} ) {
        my ($rule) = grep { $_->{name} eq $full } @limits;
        pq_log("post held back: $full limit reached");
        return {
            status  => 429,
            reason  => 'limit',
            rule    => $full,
            notes   => [ $rule->{message} ],
            html    => pq_notice_html( $rule->{message} ),
            headers => { 'Retry-After' => $wait },
        };
    }
    return;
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
    my @head   = $head eq q{} ? () : split /:/, $head, -1;
    my @tail   = defined $tail && $tail ne q{} ? split /:/, $tail, -1 : ();
    my $quad   = @tail && $tail[-1] =~ /\./ ? 1 : 0;
    my @groups = defined $tail ? ( @head, ('0') x ( 8 - @head - @tail - $quad ), @tail ) : @head;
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
    my ($refused) = pq_count_limits( $dir, @rules );
    return $refused;
}

# pq_rate_limit that also tells how long the full rule stays full: returns
# ('', 0) when allowed, else (rule name, seconds until its oldest counted
# attempt leaves the window).
sub pq_count_limits {
    my ( $dir, @rules ) = @_;
    @rules = grep { $_->{max} && $_->{max} > 0 } @rules;
    return ( q{}, 0 ) if !@rules;
    my $now     = time;
    my $refused = q{};
    my $wait    = 0;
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
                my $hash
                    = sha256_hex( "$rule->{name}\0" . ( defined $rule->{id} ? $rule->{id} : q{} ) );
                my $window = $rule->{window} || 3600;
                my $times = $entry{$hash} ? [ @{ $entry{$hash} }[ 1 .. $#{ $entry{$hash} } ] ] : [];
                my @recent = sort { $a <=> $b } grep { $_ > $now - $window } @{$times};
                if ( @recent >= $rule->{max} ) {
                    $refused = $rule->{name};
                    $wait    = $recent[ @recent - $rule->{max} ] + $window - $now;
                    $wait    = 1 if $wait < 1;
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
    return ( $refused, $wait );
}

# pq_rate_limit for a post about to be accepted, ending the request with 429
# when a rule is full: each rule carries the visitor's message for that
# case (message => ...); the log names the rule.
sub pq_enforce_limits {
    my ( $dir,     @rules ) = @_;
    my ( $refused, $wait )  = pq_count_limits( $dir, @rules );
    return if $refused eq q{};
    my ($rule) = grep { $_->{name} eq $refused } @rules;
    pq_fail( 429, $rule->{message}, "$refused limit reached", 'Retry-After' => $wait );
    return;
}

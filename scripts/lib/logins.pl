# The brake on wrong passwords, for the members' log-in and every admin
# area. Only failures count; a log-in that works costs nothing. Three
# counts, each in a window of seconds:
#   client  wrong passwords from the visitor's network
#   typed   wrong passwords for what was typed as the name, as typed
#           (lower case), never the account it names: a full count for a
#           user name says nothing about the account's address
#   all     wrong passwords from everywhere
# A full 'client' count refuses that network. A full 'typed' or 'all'
# count refuses only networks that have failed lately themselves, so a
# stranger's guesses never lock out the right password typed from
# anywhere else; a network that has not failed may always try once.
#
# The counts live in "<data folder>/login-failures.txt". Deleting that
# file (by FTP) lifts every such limit at once: the owner's way back, named
# in the read-me and on the check page.
use strict;
use warnings;
use Digest::SHA qw(sha256_hex);

my $PQ_LOGIN_FILE      = 'login-failures.txt';
my $PQ_LOGIN_MAX_LINES = 20_000;

# The counts' keys of one attempt: [name, id, max] for each rule in use.
sub pq_login_rules {
    my (%opt) = @_;
    my @rules = ( [ 'client', pq_client_net(), $opt{max_client} ] );
    push @rules, [ 'typed', lc $opt{typed}, $opt{max_typed} ] if defined $opt{typed};
    push @rules, [ 'all', q{}, $opt{max_all} ];
    return map { [ $_->[0], sha256_hex("$opt{scope}|$_->[0]\0$_->[1]"), $_->[2] || 0 ] } @rules;
}

sub pq_login_parse {
    my ( $bytes, $now ) = @_;
    my %times;
    for my $line ( split /\n/, $bytes ) {
        my ( $hash, $window, $list ) = split /\t/, $line;
        next if !defined $list || $hash !~ /\A[0-9a-f]{64}\z/ || $window !~ /\A[0-9]{1,9}\z/;
        my @kept = grep { /\A[0-9]{1,12}\z/ && $_ > $now - $window } split /,/, $list;
        $times{$hash} = [ $window, @kept ] if @kept;
    }
    return \%times;
}

# Whether the password of this attempt may be checked. Arguments (by
# name): dir, scope (which log-in: 'member', 'admin'), typed (the name as
# typed; undef when there is none), max_client, max_typed, max_all
# (0: that count off), window (seconds), message (the visitor's text).
# Returns undef to go on, else the refusal as pq_accept_post gives one
# (status 429, its note, Retry-After).
sub pq_login_check {
    my (%opt)  = @_;
    my $now    = time;
    my $times  = pq_login_parse( pq_read_file("$opt{dir}/$PQ_LOGIN_FILE"), $now );
    my $window = $opt{window} || 3600;
    my $failed_here;
    for my $rule ( pq_login_rules(%opt) ) {
        my ( $name, $hash, $max ) = @{$rule};
        my $entry  = $times->{$hash} || [$window];
        my @recent = sort { $a <=> $b } grep { $_ > $now - $window } @{$entry}[ 1 .. $#{$entry} ];
        $failed_here = @recent if $name eq 'client';
        next if !$max || @recent < $max;
        next if $name ne 'client' && !$failed_here;
        my $wait = $recent[ @recent - $max ] + $window - $now;
        $wait = 1 if $wait < 1;
        pq_log("log-in held back: $opt{scope} $name limit of wrong passwords reached");
        return {
            status  => 429,
            reason  => 'limit',
            rule    => $name,
            notes   => [ $opt{message} ],
            html    => pq_notice_html( $opt{message} ),
            headers => { 'Retry-After' => $wait },
        };
    }
    return;
}

# Counts one wrong password against every rule of the attempt (the same
# arguments as pq_login_check).
sub pq_login_failed {
    my (%opt)  = @_;
    my $now    = time;
    my $window = $opt{window} || 3600;
    pq_rewrite_file(
        "$opt{dir}/$PQ_LOGIN_FILE",
        sub {
            my $times = pq_login_parse( $_[0], $now );
            for my $rule ( pq_login_rules(%opt) ) {
                my $entry = $times->{ $rule->[1] } ||= [$window];
                $entry->[0] = $window if $window > $entry->[0];
                push @{$entry}, $now;
                splice @{$entry}, 1, @{$entry} - 1001 if @{$entry} > 1001;
            }

            # A flood of made-up names cannot grow the file without end:
            # the counts touched longest ago give way.
            my @keys = sort { $times->{$b}[-1] <=> $times->{$a}[-1] } keys %{$times};
            delete @{$times}{ @keys[ $PQ_LOGIN_MAX_LINES .. $#keys ] }
                if @keys > $PQ_LOGIN_MAX_LINES;
            return join q{}, map {
                "$_\t$times->{$_}[0]\t"
                    . join( q{,}, @{ $times->{$_} }[ 1 .. $#{ $times->{$_} } ] ) . "\n"
                }
                sort keys %{$times};
        }
    );
    return;
}

# The check page's row on the brake: where its file is, for an owner who
# is locked out.
sub pq_login_check_row {
    my ($dir) = @_;
    my $path  = "$dir/$PQ_LOGIN_FILE";
    my $lines = () = pq_read_file($path) =~ /\n/g;
    return [
        'note',
        'Log-in limits',
        'Wrong passwords are counted in '
            . pq_data_place($path)
            . ( $lines ? " ($lines counts open)" : ' (nothing counted now)' )
            . '. Locked out by them? Delete that file by FTP and every such limit is lifted at once.'
    ];
}

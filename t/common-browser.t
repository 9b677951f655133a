#!/usr/bin/perl
# The forms as visitors meet them: each kind's snippet pasted unchanged into
# a plain page of the site, filled in by headless Chromium key by key at
# desktop and phone width and sent with one press. It must arrive (mailed
# or stored) on that first press; the same form filled in by a robot (the
# hidden field typed into), sent too often, or sent from a page of another
# site must be held back with a note and the text kept.
#
# A kind that takes a post adds one row to %KIND: what a visitor types
# (a "%s" in a value becomes a marker unique to the step), the setting of
# its per-visitor limit (tight => other settings for the install where
# that limit is 2), and how to tell that a post arrived. Optional: set =>
# sub (install name) giving header values for the install, prepare => sub
# (bench, install name, marker) run before the step, says => the text of
# the page after a post that went through (default "Thank you"), and
# secret => [fields] a refusal does not show again (passwords).
use strict;
use warnings;
use utf8;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use File::Temp ();
use JSON::PP   ();
use PQBench;

my $CHROMIUM = '/usr/bin/chromium';
my $TOOL     = PQBench::repo_dir() . '/tests/browser-check';

# How many posts arrived: mails whose body holds the marker, or the times
# the script's own page (the book) shows it.
sub mailed {
    my ( $bench, $url, $marker ) = @_;
    return scalar grep { index( $_->body, $marker ) >= 0 } $bench->mails;
}

sub shown {
    my ( $bench, $url, $marker ) = @_;
    my @seen = $bench->get($url)->{content} =~ /\Q$marker\E/g;
    return scalar @seen;
}

my %KIND = (
    feedback => {
        fill => {
            name    => 'Ann Example',
            email   => 'ann@example.org',
            message => 'Do you sell duck eggs? %s',
        },
        limit   => 'MaxPostsPerClient',
        arrived => \&mailed,
    },
    referral => {
        fill => {
            name   => 'Ann Example',
            email  => 'ann@example.org',
            friend => 'friend-%s@example.net',
        },
        limit   => 'MaxPostsPerClient',
        tight   => { MaxMailsPerFriend => 0 },
        arrived => sub {
            my ( $bench, $url, $marker ) = @_;
            return
                scalar grep { ( $_->header('To') || q{} ) eq "friend-$marker\@example.net" }
                $bench->mails;
        },
    },
    maillist => {
        fill    => { email => 'ann-%s@example.org', agree => '1' },
        limit   => 'MaxRequestsPerClient',
        arrived => sub {
            my ( $bench, $url, $marker ) = @_;
            return
                scalar grep { ( $_->header('To') || q{} ) eq "ann-$marker\@example.org" }
                $bench->mails;
        },
    },

    # A member logs in from the pasted form and lands on a members' page the
    # script serves; each step's member is its own account.
    login => {
        fill    => { who => 'm%s', password => 'member password 1' },
        limit   => 'MaxLoginsPerClient',
        set     => sub { return { MembersUrl => $_[0] . '/index.html' } },
        prepare => \&make_member,
        says    => 'Members only',
        secret  => ['password'],

        # Only wrong passwords count against a log-in limit: a member who
        # keeps logging in rightly is never held back.
        right_never_limited => 1,
        arrived             => sub {
            my ( $bench, $url, $marker ) = @_;
            my ($name) = $url =~ m{/cgi-bin/([^/]+)/};
            my $sessions = $bench->data_dir($name) . '/sessions.txt';
            return 0 if !-e $sessions;
            return scalar grep { ( split /\t/ )[1] eq "m$marker" } split /\n/,
                PQBench::slurp($sessions);
        },
    },
    guestbook => {
        fill    => { name => 'Ann Example', comment => 'Lovely farm. %s' },
        limit   => 'MaxEntriesPerClient',
        arrived => \&shown,
    },
    msgboard => {
        fill  => { name => 'Ann Example', subject => 'Seville oranges %s', body => 'Any left? %s' },
        limit => 'MaxPostsPerClient',
        arrived => \&shown,
    },
);

plan skip_all => "no $CHROMIUM (apt-get install chromium)" if !-x $CHROMIUM;
plan
    skip_all => 'no node (apt-get install nodejs)'
    if !grep { -x "$_/node" } split /:/,
    $ENV{PATH} || '/usr/bin';
my $bench = PQBench->start;
is system( PQBench::repo_dir() . '/tests/npm-setup.sh' ), 0,
    'playwright-core is there (tests/npm-setup.sh)'
    or BAIL_OUT('cannot drive the browser');

# An active member account "m<marker>" in an installed login script, and
# its members' start page.
my $MEMBER_HASH;

sub make_member {
    my ( $bench, $name, $marker ) = @_;
    if ( !defined $MEMBER_HASH ) {
        PQBench::load_lib(qw(base html store guard password));
        $MEMBER_HASH = main::pq_hash_password('member password 1');
    }
    my $dir   = $bench->data_dir($name);
    my $lines = -e "$dir/accounts.txt" ? PQBench::slurp("$dir/accounts.txt") : q{};
    PQBench::write_file( "$dir/accounts.txt",
        $lines . "m$marker\tm$marker\@example.org\t$MEMBER_HASH\tactive\t" . time . "\t0\n" );
    PQBench::write_file( "$dir/members/index.html",
        "<!DOCTYPE html><title>Members</title><p>Members only: the club's news.</p>\n" );
    return;
}

# The code a kind's snippets page offers for a form that posts.
sub pasted_form {
    my ($name) = @_;
    my $html   = PQBench::slurp( $bench->generated($name) . "/$name.scriptlets.html" );
    my ($form) = grep {/<form method="post"/}
        map { PQBench::html_unescape($_) } $html =~ m{<pre>(.*?)</pre>}gs;
    return $form;
}

# A page of the site as an owner writes one: some padding, a larger font
# that the fields take too, and the snippet in it.
sub site_page {
    my ( $file, $title, $form ) = @_;
    PQBench::write_file(
        $bench->docroot . "/$file",
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            . "<title>$title</title>\n<style>body{margin:0;padding:0 16px;font:18px/1.5 serif}input,textarea{font:inherit}</style>\n</head>\n"
            . "<body>\n<h1>$title</h1>\n$form\n</body>\n</html>\n"
    );
    return $bench->base_url . $file;
}

my ( @steps, %check );
my $count = 0;
for my $kind ( sort keys %KIND ) {
    my $row = $KIND{$kind};
    my $set = $row->{set} || sub { {} };
    my $url
        = $bench->install( $kind, set => $set->( $bench->base_url . "cgi-bin/$kind/$kind.cgi" ) );
    my $page = site_page( "$kind.html", "Our $kind", pasted_form($kind) );
    ( my $foreign = $page ) =~ s{//127\.0\.0\.1:}{//evil.test:};

    # A second install whose limit lets two posts through.
    my $tight = $bench->install(
        $kind,
        as       => "$kind-tight",
        set      => $set->( $bench->base_url . "cgi-bin/$kind-tight/$kind.cgi" ),
        settings => { %{ $row->{tight} || {} }, $row->{limit} => 2 }
    );
    ( my $tight_form = pasted_form($kind) ) =~ s/\Q$url\E/$tight/g;
    my $tight_page = site_page( "$kind-tight.html", "Our $kind", $tight_form );

    my $says  = $row->{says} || 'Thank you';
    my @cases = (
        [ 'first press, desktop', { url => $page, viewport => 'desktop' }, [200], $says, 1 ],
        [ 'first press, phone',   { url => $page, viewport => 'phone' },   [200], $says, 1 ],
        [   'a robot fills the hidden field',
            { url => $page, honeypot => 'http://spam.example/' },
            [400], 'filled in as if by a program', 0
        ],
        [ 'from another site', { url => $foreign }, [403], 'not part of this site', 0 ],
        $row->{right_never_limited}
        ? [ 'often, but rightly',
            { url => $tight_page, presses => 3 },
            [ 200, 200, 200 ],
            $says, 3
            ]
        : [ 'too often',
            { url => $tight_page, presses => 3 },
            [ 200, 200, 429 ],
            'in a short time', 2
        ],
    );
    for my $case (@cases) {
        my ( $label, $step, $statuses, $text, $arrivals ) = @{$case};
        my $marker = 'm' . ++$count . 'x';
        my %fill;
        ( $fill{$_} = $row->{fill}{$_} ) =~ s/%s/$marker/g for keys %{ $row->{fill} };
        my $name = "$kind: $label";
        $row->{prepare}->( $bench, $step->{url} eq $tight_page ? "$kind-tight" : $kind, $marker )
            if $row->{prepare};
        push @steps, { name => $name, fill => \%fill, %{$step} };
        $check{$name} = {
            kind     => $kind,
            url      => $step->{url} eq $tight_page ? $tight : $url,
            marker   => $marker,
            fill     => \%fill,
            statuses => $statuses,
            text     => $text,
            arrivals => $arrivals,
        };
    }
}

my $job = File::Temp->new( SUFFIX => '.json' );
print {$job}
    JSON::PP->new->utf8->canonical->encode( { resolve => ['evil.test'], steps => \@steps } );
close $job;
my $out = PQBench::capture( 'node', "$TOOL/press.js", $job->filename );
my %got;
for my $line ( split /\n/, $out ) {
    my $result = eval { JSON::PP->new->utf8->decode($line) } or next;
    $got{ $result->{name} } = $result;
}
is scalar( keys %got ), scalar @steps, 'the browser ran every step' or diag $out;

for my $step (@steps) {
    my $name = $step->{name};
    my $want = $check{$name};
    my $res  = $got{$name} or next;
    subtest $name => sub {
        is $res->{error}, undef, 'the page could be used';
        is_deeply $res->{statuses}, $want->{statuses}, 'answers';
        like $res->{text}, qr/\Q$want->{text}\E/, 'says so';
        if ( $want->{statuses}[-1] != 200 ) {
            my %secret = map { $_ => 1 } @{ $KIND{ $want->{kind} }{secret} || [] };
            is $res->{fields}{$_}, $want->{fill}{$_}, "what was typed into $_ is kept"
                for grep { !$secret{$_} } sort keys %{ $want->{fill} };
        }
        is $KIND{ $want->{kind} }{arrived}->( $bench, $want->{url}, $want->{marker} ),
            $want->{arrivals}, $want->{arrivals} ? 'it arrived' : 'nothing arrived';
        ok $res->{width} <= 375, "the pasted form fits the phone's page ($res->{width}px)"
            if ( $step->{viewport} || q{} ) eq 'phone';
    };
}

done_testing;

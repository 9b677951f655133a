# The shared steps of a posted form, loaded straight from scripts/lib/: what
# the visitor typed, trimmed and checked, and whether the post is accepted
# or held back (and why).
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use PQBench;
use File::Temp ();

PQBench::load_lib(qw(base html form store guard mail));

subtest 'reading multi-line and one-line input' => sub {
    my @cases = (
        [   "\r\n  \r\n  indented\r\nnext  \r\n\r\n",
            "  indented\nnext",
            'CR LF, leading blank lines'
        ],
        [ "old\rmac\r", "old\nmac", 'a lone CR is a line end' ],
        [ " \t \n \n",  q{},        'white space only' ],
        [ undef,        q{},        'not sent' ],
    );
    is pq_trim_text( $_->[0] ), $_->[1], $_->[2] for @cases;
    my $in = pq_form_input( { name => "  Ann \n", message => "\n\nHi\n" }, ['name'],
        [qw(message note)] );
    is_deeply $in, { name => 'Ann', message => 'Hi', note => q{} },
        'one-line fields trimmed, multi-line ones kept from their first line, missing ones empty';
};

subtest 'the first problem of each field' => sub {
    my %name  = ( required => 'Please enter it.', max => 5 );
    my @cases = (
        [ line => [ q{},         'Your name', %name ],    'Please enter it.' ],
        [ line => [ q{},         'Subject',   max => 5 ], q{} ],
        [ line => [ "a\tb",      'Your name', %name ],    'Your name must be on a single line.' ],
        [ line => [ "toolong\n", 'Your name', %name ],    'Your name must be on a single line.' ],
        [   line => [ '123456', 'Your name', %name ],
            'Your name is too long (at most 5 characters).'
        ],
        [ line => [ "\x{e9}" x 5, 'Your name', %name ], q{} ],
        [ name => [ q{}, 80 ],                          'Please enter your name.' ],
        [ text => [ "a\tb\nc", 'Your note', %name ],    q{} ],
        [   text => [ "abcdef\x07", 'Your note', %name ],
            'Your note is too long (at most 5 characters).'
        ],
        [   text => [ "a\x07", 'Your note', %name ],
            'Your note contains control characters. Please type it as plain text.'
        ],
        [ email => [ q{}, 'Your e-mail', invalid => 'Bad.' ], q{} ],
        [   email => [ q{}, 'Your e-mail', required => 'Enter it.', invalid => 'Bad.' ],
            'Enter it.'
        ],
        [   email => [ "a\@b.example\nBcc: c\@d.example", 'Your e-mail', invalid => 'Bad.' ],
            'Your e-mail must be on a single line.'
        ],
        [ email => [ 'ab.example', 'Your e-mail', invalid => 'Bad.' ], 'Bad.' ],
        [   email => [ 'a@b', 'Your e-mail', invalid => 'Bad.' ],
            qr/\AYour e-mail needs a dot in the part after the @/
        ],
    );
    my %check = (
        line  => \&pq_line_problem,
        name  => \&pq_name_problem,
        text  => \&pq_text_problem,
        email => \&pq_email_problem,
    );
    for my $case (@cases) {
        my ( $kind, $args, $want ) = @{$case};
        ( my $shown = $args->[0] ) =~ s/([^ -~])/sprintf '\\x%02x', ord $1/ge;
        my $got = $check{$kind}->( @{$args} );
        ref $want ? like( $got, $want, "$kind '$shown'" ) : is( $got, $want, "$kind '$shown'" );
    }
};

subtest 'the page a post came from' => sub {
    my $home  = 'https://www.club.example/';
    my @cases = (
        [ 'nothing sent (privacy settings, a robot)', {}, 1 ],
        [ 'the host it was sent to',      { HTTP_ORIGIN => 'http://club.example' },          1 ],
        [ 'the home page host',           { HTTP_ORIGIN => 'https://www.club.example' },     1 ],
        [ 'a port named for the default', { HTTP_ORIGIN => 'https://www.club.example:443' }, 1 ],
        [ 'host names ignore case',       { HTTP_ORIGIN => 'http://CLUB.Example' },          1 ],
        [   'the Referer without an Origin',
            { HTTP_REFERER => 'http://club.example/contact.html' }, 1
        ],
        [ 'another site',               { HTTP_ORIGIN => 'http://evil.example' },     0 ],
        [ 'a name that ends like ours', { HTTP_ORIGIN => 'http://evilclub.example' }, 0 ],
        [   'ours as a sub-domain of theirs',
            { HTTP_ORIGIN => 'http://club.example.evil.example' }, 0
        ],
        [ 'another port',                        { HTTP_ORIGIN => 'http://club.example:8080' }, 0 ],
        [ 'Origin "null" (a file or a sandbox)', { HTTP_ORIGIN => 'null' },                     0 ],
        [   'the Origin wins over the Referer',
            { HTTP_ORIGIN => 'http://evil.example', HTTP_REFERER => 'http://club.example/' }, 0
        ],
        [ 'ours as the user part',    { HTTP_REFERER => 'http://club.example@evil.example/' }, 0 ],
        [ 'a Referer that is no URL', { HTTP_REFERER => 'club.example' },                      0 ],
    );
    for my $case (@cases) {
        my ( $label, $env, $want ) = @{$case};
        local $ENV{HTTP_HOST} = 'club.example';
        local @ENV{ keys %{$env} } = values %{$env};
        is pq_same_site($home), $want, $label;
    }
    local $ENV{HTTP_HOST}   = 'club.example:8080';
    local $ENV{HTTP_ORIGIN} = 'http://club.example:8080';
    is pq_same_site($home), 1, 'a port of the Host header';
};

subtest 'accepting a post' => sub {
    local $ENV{REMOTE_ADDR} = '192.0.2.9';
    local $ENV{HTTP_HOST}   = 'club.example';
    my $dir   = File::Temp::tempdir( CLEANUP => 1 );
    my $key   = 'k' x 64;
    my $token = sub { pq_make_token( $key, 'f', time - $_[0], '192.0.2.9' ) };
    my $n     = 0;
    my $try   = sub {
        my ( $fields, %more ) = @_;
        local $ENV{HTTP_ORIGIN} = delete $more{origin};
        my $got = pq_accept_post(
            dir     => $dir,
            key     => $key,
            form    => 'f',
            fields  => $fields,
            home    => 'http://www.club.example/',
            button  => 'Go',
            min_age => 3,
            max_age => 100,
            limits  => [
                { name => 'client', id => 'c' . $n++, max => 5, window => 60, message => 'Wait.' }
            ],
            %more
        );
        return $got ? "$got->{status} $got->{reason}: @{ $got->{notes} }" : 'accepted';
    };
    my @cases = (
        [ 'no token, honeypot empty', { pq_website => q{} },               [], 'accepted' ],
        [ 'a good token', { pq_website => q{}, pq_token => $token->(10) }, [], 'accepted' ],
        [   'a token of another address',
            {   pq_website => q{},
                pq_token   => pq_make_token( $key, 'f', time - 10, '198.51.100.1' )
            },
            [],
            'accepted'
        ],
        [   'a token past its age', { pq_website => q{}, pq_token => $token->(500) }, [],
            'accepted'
        ],
        [ 'the visitor\'s mistakes', { pq_website => q{} }, [qw(A B)], '200 errors: A B' ],
        [   'too quick', { pq_website => q{}, pq_token => $token->(0) },
            [],
            '200 too_fast: That was very quick. Please check what you typed and press Go again.'
        ],
        [   'mistakes before quickness',
            { pq_website => q{}, pq_token => $token->(0) },
            ['A'], '200 errors: A'
        ],
        [ 'honeypot filled',  { pq_website => 'x' },                       ['A'], '400 robot' ],
        [ 'honeypot missing', {},                                          [],    '400 robot' ],
        [ 'forged token',     { pq_website => q{}, pq_token => 'x' x 20 }, ['A'], '403 forged' ],
        [   'another form\'s token',
            { pq_website => q{}, pq_token => pq_make_token( $key, 'g', time - 10, '192.0.2.9' ) },
            [], '403 forged'
        ],
        [   'from another site',
            { pq_website => q{} },
            [], '403 foreign', origin => 'http://evil.example'
        ],
        [   'from the home page\'s host',
            { pq_website => q{} },
            [], 'accepted', origin => 'http://www.club.example'
        ],
    );
    for my $case (@cases) {
        my ( $label, $fields, $errors, $want, @more ) = @{$case};
        my $got = $try->( $fields, errors => $errors, @more );
        if ( $want =~ /\A[0-9]{3} [a-z_]+\z/ ) { like $got, qr/\A\Q$want\E: ./, $label }
        else                                   { is $got, $want, $label }
    }

    my $once = $token->(10);
    is $try->( { pq_website => q{}, pq_token => $once } ), 'accepted', 'a token the first time';
    like $try->( { pq_website => q{}, pq_token => $once } ),
        qr/\A409 spent: This form has been sent once already/, 'the same token again';
    my @limit = ( limits => [ { name => 'all', max => 1, window => 600, message => 'Busy.' } ] );
    my $first = $token->(10);
    is $try->( { pq_website => q{} }, @limit ), 'accepted', 'the first post within a limit';
    my $got = pq_accept_post(
        dir     => $dir,
        key     => $key,
        form    => 'f',
        home    => q{},
        min_age => 3,
        max_age => 100,
        fields  => { pq_website => q{}, pq_token => $first },
        @limit
    );
    is "$got->{status} $got->{notes}[0]", '429 Busy.', 'the next: the limit\'s own message';
    ok $got->{headers}{'Retry-After'} > 590 && $got->{headers}{'Retry-After'} <= 600,
        'with the time to wait';
    like $got->{html}, qr/\A<div class="pq-notice" role="status">/, 'as a note, not an error';
    is $try->( { pq_website => q{}, pq_token => $first } ), 'accepted',
        'a token held back by a limit stays good';
};

done_testing;

# The shared steps of a posted form, loaded straight from scripts/lib/: what
# the visitor typed, trimmed and checked, and what the guard makes of the
# post (refused, shown again with notes, or accepted).
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use PQBench;

PQBench::load_lib(qw(base html form store guard mail));

# The failure object pq_fail throws, or undef when the code did not fail.
sub failure_of {
    my ($code) = @_;
    my $ok = eval { $code->(); 1 };
    return    if $ok;
    return $@ if ref $@ eq 'HASH';
    return { pq_status => 'died', pq_message => "$@" };
}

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
        [ email => [ 'a@b', 'Your e-mail', invalid => 'Bad.' ], 'Bad.' ],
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
        is $check{$kind}->( @{$args} ), $want, "$kind '$shown'";
    }
};

subtest 'what the guard makes of a post' => sub {
    local $ENV{REMOTE_ADDR} = '192.0.2.9';
    my $key     = 'k' x 64;
    my %notices = ( missing => 'Confirm.', too_fast => 'Quick.', expired => 'Old.' );
    my $token   = sub { pq_make_token( $key, 'f', time - $_[0], '192.0.2.9' ) };
    my $notes   = sub {
        my ( $fields, @errors ) = @_;
        my @got;
        my $failure = failure_of(
            sub {
                @got = pq_guard_notes(
                    $key, 'f', $fields,
                    min_age => 3,
                    max_age => 100,
                    refused => 'Not accepted.',
                    errors  => \@errors,
                    notices => \%notices
                );
            }
        );
        return $failure ? "$failure->{pq_status} $failure->{pq_message}" : join '|', @got;
    };
    my @cases = (
        [ 'good token',            { pq_token => $token->(10) },  [],        q{} ],
        [ 'good token, bad input', { pq_token => $token->(10) },  [qw(A B)], 'A|B' ],
        [ 'no token',              {},                            [],        'Confirm.' ],
        [ 'no token, bad input',   {},                            ['A'],     'A' ],
        [ 'too fast',              { pq_token => $token->(0) },   [],        'Quick.' ],
        [ 'too old',               { pq_token => $token->(500) }, [],        'Old.' ],
        [ 'honeypot, bad input',   { pq_website => 'x' },         ['A'],     '400 Not accepted.' ],
        [   'forged token, bad input',
            { pq_token => 'x' x 20 },
            ['A'], '403 This form did not come from this site'
        ],
    );
    for my $case (@cases) {
        my ( $label, $fields, $errors, $want ) = @{$case};
        my $got = $notes->( $fields, @{$errors} );
        if ( $want =~ /\A40/ ) { like $got, qr/\A\Q$want\E/, $label }
        else                   { is $got, $want, $label }
    }
    my $failure = failure_of(
        sub { pq_guard_notes( $key, 'f', {}, refused => 'x', forged => 'Reload the book.' ) } );
    like $failure->{pq_message}, qr/no notice for a form token that is missing/,
        'a kind that forgot a notice fails loudly instead of accepting the post';
    $failure = failure_of(
        sub { pq_guard_notes( $key, 'f', { pq_token => 'x' }, forged => 'Reload the book.' ) } );
    is $failure->{pq_message}, 'Reload the book.', "a kind's own message for a forged token";
};

done_testing;

#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# The feedback form attacked over HTTP as the open internet would: tokens
# passed to other people's browsers, header injection by every trick,
# spoofed client addresses, odd request framing and a blocked data folder.
use strict;
use warnings;
use utf8;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;
use PQAttack;

my $bench = PQBench->start;
my $url
    = $bench->install( 'feedback', settings => { FormMinSeconds => 0, MaxPostsPerClient => 0 } );
my $admin = 'webmaster@hillfarm.example';

sub mails { return my @m = $bench->mails }

subtest 'a token fetched by one machine does not post from other addresses' => sub {
    $bench->clear_mails;

    # A spammer's server fetches the form once and plants the token in a
    # page that makes its visitors' browsers post the form.
    my $planted = $bench->token_of($url);
    my $victim  = PQAttack::client_from('127.0.0.2');
    my $res     = $victim->post_form(
        $url,
        { name    => q{Spam}, message => q{cheap pills}, pq_website => q{}, pq_token => $planted },
        { headers => { Origin => 'http://evil.example', Referer => 'http://evil.example/' } }
    );
    is $res->{status}, 403, q{the form comes back, held};
    unlike $res->{content}, qr/Thank you/,             'nothing is sent';
    like $res->{content},   qr/not part of this site/, q{the visitor is told why};
    is scalar( mails() ), 0, 'no mail';

    my $own = PQBench::form_value( $res->{content}, 'pq_token' );
    isnt $own, $planted, 'with a fresh token of its own';
    $res = $victim->post_form( $url,
        { name => q{Real}, message => q{hello}, pq_website => q{}, pq_token => $own } );
    like $res->{content}, qr/Thank you, Real/, 'which that visitor can send';
    is scalar( mails() ), 1, 'one mail';
};

subtest 'header-bound fields cannot add headers or recipients' => sub {
    my $crlf_word
        = '=?UTF-8?B?' . 'SGkNCkJjYzogdkBldmlsLmV4YW1wbGU=' . '?=';    # "Hi\r\nBcc: v@evil.example"
    my @cases = (
        [ 'line separator U+2028', subject => "Hi\x{2028}Bcc: v\@evil.example" ],
        [ 'next line U+0085',      subject => "Hi\x{85}Bcc: v\@evil.example" ],
        [ 'paragraph sep U+2029',  name    => "Ann\x{2029}Cc: v\@evil.example" ],
        [ 'vertical tab',          subject => "Hi\x0bBcc: v\@evil.example" ],
        [ 'form feed',             name    => "Ann\x0cBcc: v\@evil.example" ],
        [ 'encoded CRLF word',     subject => $crlf_word ],
        [ 'encoded word in name',  name    => $crlf_word ],
        [ 'address list',          email   => 'ann@example.org, v@evil.example' ],
        [ 'display name address',  email   => 'Ann <v@evil.example>' ],
        [ 'address with Bcc',      email   => 'ann@example.org Bcc: v@evil.example' ],
        [   'very long address',
            email => ( 'a' x 64 ) . '@' . join( '.', ( 'b' x 63 ) x 4 ) . '.example'
        ],
        [ 'quotes in the name', name => q{Ann" <v@evil.example>, "x} ],
    );
    for my $case (@cases) {
        my ( $label, $field, $value ) = @{$case};
        $bench->clear_mails;
        my %form
            = ( name => 'Ann', email => 'ann@example.org', subject => 'Eggs', message => 'hi' );
        $form{$field} = $value;
        $form{subject} = q{} if $field eq 'name';    # the name then goes into the subject
        my $res
            = $bench->post_form( $url,
            { %form, pq_website => q{}, pq_token => $bench->token_of($url) } );
        my @mails = mails();
        if ( !@mails ) {
            like $res->{content}, qr/class="pq-errors"/, "$label: refused with a message";
            next;
        }
        is_deeply [ PQAttack::header_problems( $mails[0], $admin ) ], [], "$label: headers intact";
        is_deeply [ $mails[0]->argv ], [ '-t', '-oi', '-f', $admin ], "$label: sendmail arguments";
        my $subject = $mails[0]->header('Subject');
        ok index( $subject, $field eq 'email' ? 'Eggs' : $value ) >= 0,
            "$label: the subject carries the text as typed";
    }
};

subtest 'invisible and look-alike characters in line fields' => sub {
    my @cases = (
        [ 'right-to-left override in the name', name    => "Ann\x{202E}elif.exe" ],
        [ 'left-to-right isolate in the name',  name    => "Ann\x{2066}x\x{2069}" ],
        [ 'zero-width space in the subject',    subject => "Pay\x{200B}Pal" ],
        [ 'byte order mark in the subject',     subject => "\x{FEFF}Hello" ],
        [ 'a C1 control in the name',           name    => "Ann\x{9B}31m" ],
        [ 'soft hyphen in the name',            name    => "Ann\x{AD}a" ],
        [ 'zero-width space in the address',    email   => "ann\x{200B}\@example.org" ],
    );
    for my $case (@cases) {
        my ( $label, $field, $value ) = @{$case};
        $bench->clear_mails;
        my %form
            = ( name => 'Ann', email => 'ann@example.org', subject => 'Eggs', message => 'hi' );
        $form{$field} = $value;
        my $res = $bench->post_form( $url, { %form, pq_website => q{} } );
        like $res->{content}, qr/class="pq-errors"/, "$label: refused with a message";
        is scalar( mails() ), 0, "$label: nothing sent";
    }
    for my $fine (
        [   'a Persian name with its non-joiner',
            "\x{639}\x{644}\x{6cc}\x{200C}\x{631}\x{636}\x{627}"
        ],
        [ 'an accented name', "Ren\x{e9}e Fa\x{df}" ]
        )
    {
        $bench->clear_mails;
        my $res
            = $bench->post_form( $url, { name => $fine->[1], message => 'hi', pq_website => q{} } );
        like $res->{content}, qr/Thank you/, "$fine->[0]: taken";
    }
};

subtest 'forwarding headers do not reset the per-client limit' => sub {
    my $limited = $bench->install(
        'feedback',
        as       => 'limited',
        settings => { FormMinSeconds => 0, MaxPostsPerClient => 2 }
    );
    my @status;
    for my $n ( 1 .. 4 ) {
        my $res = $bench->{http}->post_form(
            $limited,
            {   name       => q{Ann},
                message    => q{hi},
                pq_website => q{},
                pq_token   => $bench->token_of($limited)
            },
            {   headers => {
                    'X-Forwarded-For' => "203.0.113.$n",
                    'X-Real-IP'       => "203.0.113.$n",
                    'Client-IP'       => "203.0.113.$n",
                    'Forwarded'       => "for=203.0.113.$n",
                }
            }
        );
        push @status, $res->{status};
    }
    is_deeply \@status, [ 200, 200, 429, 429 ], 'the third and fourth are refused';
};

subtest 'fresh IPv6 addresses of one network share its limit' => sub {

    # The bench's server listens on IPv4 only, so the script is run as the
    # server would run it for clients of one /64 taking a new address each.
    my $v6 = $bench->install(
        'feedback',
        as       => 'v6',
        settings => { FormMinSeconds => 0, MaxPostsPerClient => 2 }
    );
    $bench->get($v6);
    $bench->clear_mails;
    my @status;
    for my $host (qw(a b c d)) {
        my $body = q{name=Ann&message=hi&pq_website=&pq_token=}
            . $bench->aged_token( 'v6', 'feedback', 10, '2001:db8:5:6::/64' );
        my $out
            = PQAttack::run_cgi( $bench, 'v6', { REMOTE_ADDR => "2001:db8:5:6::$host" }, $body );
        push @status, $out =~ /\AStatus: ([0-9]+)/ ? $1 : 'none';
    }
    is_deeply \@status, [ 200, 200, 429, 429 ], 'the third address is refused';
    is scalar( mails() ), 2, 'two mails';
    my $out = PQAttack::run_cgi( $bench, 'v6', { REMOTE_ADDR => '2001:db8:5:7::a' },
        q{name=Ann&message=hi&pq_website=&pq_token=}
            . $bench->aged_token( 'v6', 'feedback', 10, '2001:db8:5:7::/64' ) );
    like $out, qr/\AStatus: 200/, 'another network is served';
};

subtest 'request framing' => sub {
    $bench->clear_mails;
    my $path = PQAttack::path_of($url);
    my $body = q{name=Chunk&message=chunked+body&pq_website=&pq_token=} . $bench->token_of($url);
    my ( $status, undef, $page ) = PQAttack::raw_http( $bench,
              "POST $path HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            . "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
            . sprintf( "%x\r\n%s\r\n0\r\n\r\n", length $body, $body ) );
    is $status, 200, 'a chunked body without Content-Length is read';
    like $page, qr/Thank you, Chunk/, 'and sent';
    is scalar( mails() ), 1, 'once';

    my $head = $bench->request( 'HEAD', $url );
    is $head->{status},                                             200, 'HEAD answers';
    is length( defined $head->{content} ? $head->{content} : q{} ), 0,   'without a body';
    for my $method (qw(OPTIONS PUT DELETE PATCH)) {
        my $res = $bench->request( $method, $url, { content => $body } );
        is $res->{status}, 405, "$method is refused";
    }
    is scalar( mails() ), 1, 'no further mail';

    $bench->clear_mails;
    my $res = $bench->post_form(
        $url,
        [   name       => 'Ann',
            message    => 'hi',
            pq_website => q{},
            pq_website => 'http://spam.example/',
            pq_token   => $bench->token_of($url),
            pq_token   => 'forged'
        ]
    );
    like $res->{content}, qr/Thank you/, 'a repeated field counts once: its first value';
};

subtest 'the data folder: owner only, and a clear page when it cannot be made' => sub {
    my $dir = $bench->data_dir('feedback');
    is sprintf( '%o', ( stat $dir )[2] & oct 777 ), '700', 'the folder';
    opendir my $dh, $dir or die $!;
    my @loose = grep { ( ( stat "$dir/$_" )[2] & oct 77 ) }
        grep { !/\A\.{1,2}\z|\A\.htaccess\z/ } readdir $dh;
    closedir $dh;
    is_deeply \@loose, [], 'every data file is the owner\'s alone';

    my $blocked = $bench->install( 'feedback', as => 'blocked' );
    PQBench::write_file( $bench->data_dir('blocked'), q{} );
    my $res = $bench->get($blocked);
    is $res->{status}, 500, 'a file where the folder should be: 500';
    like $res->{content},   qr/could not create its data folder/,    'says what is wrong';
    unlike $res->{content}, qr{/tmp|pqbench|feedback-data|line \d+}, 'without paths or internals';
    like $bench->error_log, qr/mkdir \S*blocked\S*feedback-data/,    'the details are in the log';
};

done_testing();

#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# Hostile input against the mailing list and Member Login through real
# HTTP: header injection into the mails, markup in every field that comes
# back on a page, forms posted from another site, admin tokens used for
# another action, and oversized passwords.
use strict;
use warnings;
use Test::More;
use FindBin ();
use lib "$FindBin::Bin/lib";
use PQBench;
use Time::HiRes ();

my $bench = PQBench->start;
my $list  = $bench->install(
    'maillist',
    on       => ['MaillistAllowSendList'],
    settings => { FormMinSeconds => 0, MaxRequestsPerClient => 0 }
);
my $login = $bench->install( 'login',
    settings => { FormMinSeconds => 0, MaxRequestsPerClient => 0, MaxLoginsPerClient => 0 } );
my $XSS = '<img src=x onerror=alert(1)>';

# Without a form token, as a form pasted into another page sends it.
sub post {
    my ( $url, $fields, %headers ) = @_;
    return $bench->post( $url, { pq_token => undef, %{$fields} }, headers => \%headers );
}

subtest 'nothing typed reaches a mail header or a page unescaped' => sub {
    my @cases = (
        [   $list,
            { action => 'subscribe', email => "ann\@example.org\r\nBcc: x\@evil.test", agree => 1 }
        ],
        [ $list,  { action => 'subscribe', email => "$XSS\@example.org",    agree => 1 } ],
        [ $list,  { action => 'subscribe', email => '|/bin/sh@example.org', agree => 1 } ],
        [ $login, { action => 'forgot',    email => '|admin!x@example.org' } ],
        [ $login, { action => 'register',  user  => $XSS, email => "$XSS\@x.org", agree => 1 } ],
        [   $login, { action => 'register', user => "ann\nBcc", email => "a\@b.org\nBcc: c\@d.org" }
        ],
        [ $login, { action => 'login',  who   => $XSS, password => 'x' } ],
        [ $login, { action => 'forgot', email => "a\@b.org\r\nBcc: c\@evil.test" } ],
    );
    $bench->clear_mails;
    for my $case (@cases) {
        my ( $url, $fields ) = @{$case};
        my $res = post( $url, $fields );
        unlike $res->{content}, qr/<img src=x/,      "$fields->{action}: markup comes back escaped";
        like $res->{status},    qr/\A(?:200|403)\z/, "$fields->{action}: refused with the form";
    }
    is scalar( () = $bench->mails ), 0, 'and no mail went anywhere';
};

subtest 'a subscriber\'s message cannot add headers to the list mails' => sub {
    post( $list, { action => 'subscribe', email => 'kim@example.org', agree => 1 } );
    my ($confirm) = map { $_->body =~ /\?confirm=([0-9a-f]{32})/ } $bench->mails;
    $bench->post_form( $list, { action => 'confirm', token => $confirm } );
    my ($token) = map { $_->body =~ /\?write=([0-9a-f]{32})/ } $bench->mails;
    ok $token, 'kim is on the list';
    my $res = post(
        $list,
        {   action  => 'write',
            token   => $token,
            subject => "Hi\r\nBcc: x\@evil.test",
            message => 'x'
        }
    );
    like $res->{content}, qr/The subject must be on a single line/,
        'a line break in the subject is refused';
    $res = post(
        $list,
        { action => 'write', token => $token, subject => $XSS, message => $XSS },
        Origin => 'http://evil.test'
    );
    is $res->{status}, 403, 'a post from another site is held back';
    unlike $res->{content}, qr/<img src=x/, 'with the text kept, escaped';
};

subtest 'forms posted from another site are held back' => sub {
    for my $case (
        [ $list,  { action => 'subscribe', email => 'eve@example.org', agree => 1 } ],
        [ $login, { action => 'login',     who   => 'eve', password          => 'whatever pass' } ],
        [ $login, { action => 'forgot',    email => 'eve@example.org' } ],
        )
    {
        my ( $url, $fields ) = @{$case};
        is post( $url, $fields, Origin => 'http://evil.test' )->{status}, 403,
            "$fields->{action}: 403";
    }
};

subtest 'an admin token works for its own action and target only' => sub {
    my $cookie
        = PQBench::cookie_of( $bench->choose_admin_password( 'maillist', 'list admin secret 1' ) );
    my $page = $bench->get( "$list?admin=1", Cookie => $cookie )->{content};
    my ($add)
        = $page
        =~ m{name="action" value="add">\n<input type="hidden" name="pq_admin" value="([^"]+)"};
    ok $add, 'the add form has its token';
    my %as = (
        headers => { Cookie => $cookie, 'Content-Type' => 'application/x-www-form-urlencoded' } );
    my $res = $bench->request( 'POST', $list,
        { %as, content => "action=remove&id=kim%40example.org&pq_admin=$add" } );
    is $res->{status}, 403, 'the token of "add" does not remove';
    $res = $bench->request( 'POST', $list,
        { %as, content => "action=add&email=lee%40example.org&pq_admin=$add" } );
    is $res->{status}, 303, 'it adds';
    $res = $bench->request( 'POST', $list,
        { %as, content => "action=add&email=mo%40example.org&pq_admin=$add" } );
    is $res->{status}, 403, 'once';
};

subtest 'addresses a browser takes are taken; a pipe, a file or no dot is refused, saying why' =>
    sub {
    my @good = (
        't*est@iana.org',    '~@iana.org',
        '{_test_}@iana.org', 'user+mailbox/department=shipping@example.tld',
        "!#\$%&'*+-=?^_`{}|~\@example.org",
    );
    $bench->clear_mails;
    for my $address (@good) {
        my $res = post( $list, { action => 'subscribe', email => $address, agree => 1 } );
        like $res->{content}, qr/Please check your mail/, "$address: taken";
    }
    my @mails = $bench->mails;
    is_deeply [ map { $_->header('To') } @mails ], \@good, 'each mailed as typed';
    is_deeply [ map { join q{ }, ( $_->argv )[ 0 .. 2 ] } @mails ], [ ('-t -oi -f') x @good ],
        'and none on the mail program\'s command line, which holds the site\'s sender only';
    my %refused = (
        '|mail@evil.example'      => qr/cannot start with \| or \//,
        '/etc/passwd@example.org' => qr/cannot start with \| or \//,
        'ann@localhost'           => qr/needs a dot in the part after the @/,
    );
    for my $address ( sort keys %refused ) {
        like post( $login, { action => 'forgot', email => $address } )->{content},
            $refused{$address},
            "$address: refused with the reason";
    }
    is scalar( () = $bench->mails ), scalar @good, 'and nothing mailed for them';
    };

subtest 'a sign-up in someone else\'s name gains nothing' => sub {
    my $fields = {
        action    => 'register',
        user      => 'vic',
        email     => 'vic@example.org',
        agree     => 1,
        password  => 'mallory pass 1',
        password2 => 'mallory pass 1'
    };
    $bench->clear_mails;
    post( $login, $fields );
    my ($first) = map { $_->body =~ /\?confirm=([0-9a-f]{32})/ } $bench->mails;
    post( $login, { %{$fields}, password => 'mallory pass 2', password2 => 'mallory pass 2' } );
    my $try = sub {
        my ($password) = @_;
        return post( $login, { action => 'login', who => 'vic', password => $password } )->{status};
    };
    is $try->('mallory pass 1'), 403, 'a password typed with the sign-up is no password';
    PQBench::load_lib(qw(base html store guard password));
    my $vic_hash = main::pq_hash_password('vic chose this');
    my $res      = $bench->post_form(
        $login,
        {   action    => 'confirm',
            token     => $first,
            password  => 'vic chose this',
            password2 => 'vic chose this'
        }
    );
    like $res->{content}, qr/Your account is active/,
        'the first link still works after a second sign-up, and its reader chooses the password';
    is_deeply [ map { $try->($_) } 'mallory pass 1', 'mallory pass 2', 'vic chose this' ],
        [ 403, 403, 303 ], 'only that password logs in';

    # A sign-up waiting from an older version of the script, with the
    # password typed then, logs in only once its link is used.
    my $accounts = $bench->data_dir('login') . '/accounts.txt';
    PQBench::write_file( $accounts,
              PQBench::slurp($accounts)
            . "old\told\@example.org\t$vic_hash\tpending\t"
            . time
            . "\t0\n" );
    is post( $login, { action => 'login', who => 'old', password => 'vic chose this' } )->{status},
        403, 'a waiting account with a password from before logs in only after activation';
};

subtest 'a huge password is refused without the cost of hashing it' => sub {
    my $start = Time::HiRes::time();
    my $res   = post( $login, { action => 'login', who => 'ann', password => 'p' x 5000 } );
    my $took  = Time::HiRes::time() - $start;
    like $res->{status}, qr/\A4\d\d\z/, 'refused';
    cmp_ok $took, '<', 3, 'at once';
};

done_testing;

#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# perl-qorver-tryout as an owner uses it: run in a runtime tree whose
# output/ holds compiled scripts, it prints a local address, serves a start
# page and a page per kind with the snippets pasted in, the pasted feedback
# form delivers on its first press into the mail view, and Ctrl+C stops it
# with the owner's output untouched.
use strict;
use warnings;
use Test::More;
use Digest::SHA qw(sha256_hex);
use File::Copy  qw(copy);
use File::Find  ();
use File::Temp  qw(tempdir);
use FindBin     ();
use HTTP::Tiny;
use POSIX ();
use lib "$FindBin::Bin/lib";
use PQBench;

my $build = PQBench::require_bench();
my $stage = "$build/stage";
plan skip_all => "no staged perl-qorver-compile and perl-qorver-tryout in $stage"
    if !-x "$stage/perl-qorver-compile" || !-f "$stage/perl-qorver-tryout";
my $repo = PQBench::repo_dir();

# A runtime tree as the program leaves it after Compile Project.
my $tree = tempdir( 'pqtry-XXXXXX', TMPDIR => 1, CLEANUP => 1 );
for my $dir (qw(templates ref)) {
    is( system( 'cp', '-R', "$stage/$dir", "$tree/$dir" ), 0, "copy $dir" );
}
mkdir "$tree/$_"        for qw(proj output);
mkdir "$tree/output/$_" for qw(feedback referral maillist search msgboard guestbook login);
copy( "$repo/t/fixtures/site.pqref", "$tree/proj/Site" ) or die "copy: $!";
system( "$stage/perl-qorver-compile", '--tree', $tree, 'Site' );
ok( -f "$tree/output/feedback/feedback.cgi", 'the tree holds a compiled feedback script' );

sub output_digest {
    my %sum;
    File::Find::find( sub { $sum{$File::Find::name} = sha256_hex( PQBench::slurp($_) ) if -f },
        "$tree/output" );
    return join "\n", map {"$_ $sum{$_}"} sort keys %sum;
}
my $before = output_digest();

my $work = "$tree/site";
my ( $pid, $started, $url ) = start_tryout($work);
my ( $port, $from_child ) = @{$started}{qw(port out)};
is( $url, "http://127.0.0.1:$port/", 'the address is the first line on standard output' )
    or diag( PQBench::slurp("$tree/tryout.log") );

my $http = HTTP::Tiny->new( keep_alive => 0, timeout => 30, max_redirect => 0 );
my $home = $http->get($url);
is( $home->{status}, 200, 'start page' );
like( $home->{content}, qr{href="/tryout/feedback\.html"}, 'start page links the feedback page' );
like( $home->{content}, qr{href="/tryout/mail\.html"},     'start page links the mail view' );

my $page = $http->get("${url}tryout/feedback.html")->{content} // q{};
my ($action) = $page =~ m{<form\b[^>]*\baction="([^"]+)"};
is( $action, "${url}cgi-bin/feedback.cgi", 'the pasted form posts to the local copy' );
like(
    PQBench::slurp("$work/htdocs/cgi-bin/feedback.cgi"),
    qr{^my \$SendmailPath = "\Q$work\E/bin/sendmail";}m,
    'the copy mails through the recorder'
);

# Every field of the pasted form as a browser sends it (the empty robot trap
# included), with what a visitor types.
my ($form) = $page =~ m{(<form\b.*?</form>)}s;
my %fields = map { $_ => q{} } ( $form // q{} ) =~ m{\bname="([^"]+)"}g;
my $typed  = 'Tried before upload ' . $$;
my $res    = $http->post_form(
    $action,
    {   %fields,
        name    => 'Ann Example',
        email   => 'ann@example.org',
        subject => 'Hello',
        message => "$typed, see ${url}try/me?a=1&b=2 now"
    },
    { headers => { Origin => "http://127.0.0.1:$port", Referer => "${url}tryout/feedback.html" } }
);
cmp_ok( $res->{status}, q{<}, 400, q{the first press is accepted} );
my $mail = $http->get("${url}tryout/mail.html");
is( $mail->{status}, 200, 'mail view' );
like( $mail->{content}, qr/\Q$typed\E/, 'the message is in the mail view' );
like(
    $mail->{content},
    qr{<a href="\Q${url}\Etry/me\?a=1&amp;b=2">\Q${url}\Etry/me\?a=1&amp;b=2</a> now},
    'with its web address a link'
);

kill 'INT', $pid;
my $said = do { local $/ = undef; <$from_child> }
    // q{};
waitpid $pid, 0;
is( $? >> 8, 0, 'Ctrl+C stops it cleanly' );
like( $said, qr/output folder was not changed/, 'and says the output is untouched' );
ok( !$http->get($url)->{success}, 'the server is gone' );
is( output_digest(), $before, "the owner's output is byte for byte as it was" );

# A second project as owners set them up: the site under a path, the
# feedback script in an output folder of its own, the members' pages
# behind the login script (login.cgi/). Every kind is served from where it
# was compiled, and every link keeps the path.
my $shop = PQBench::slurp("$repo/t/fixtures/site.pqref");
$shop =~ s{http://127\.0\.0\.1:8080/}{http://shop.example/~pat/}g;
$shop =~ s{\|FeedbackOpDir\|=\|output\\feedback\\\|=\|0\|}{|FeedbackOpDir|=|upload\\cgi\\|=|11|}
    or die 'fixture: no FeedbackOpDir';
$shop =~ s{\|MembersUrl\|=\|[^|]*\|}{|MembersUrl|=|http://shop.example/~pat/cgi-bin/login.cgi/|};
PQBench::write_file( "$tree/proj/Shop", $shop );
mkdir $_ for "$tree/upload", "$tree/upload/cgi";
is( system( "$stage/perl-qorver-compile", '--tree', $tree, 'Shop' ), 0, 'the shop compiles' );
ok( -f "$tree/upload/cgi/feedback.cgi", 'feedback in its own folder' );
unlink "$tree/output/feedback/feedback.cgi";

my ( $shop_pid, $shop_out, $shop_url ) = start_tryout( "$tree/shop-site", 'Shop' );
is( $shop_url, "http://127.0.0.1:$shop_out->{port}/~pat/", 'the address keeps the site\'s path' );
my $shop_home = $http->get($shop_url);
is( $shop_home->{status}, 200, 'the start page is the site\'s home page' );
my @links = $shop_home->{content} =~ m{href="([^"]+)"}g;
push @links,
    map { $http->get("http://127.0.0.1:$shop_out->{port}$_")->{content} =~ m{href="(/[^"]+)"}g }
    grep {m{/tryout/\w+\.html\z}} @links;
my %broken;

for my $link ( grep {m{\A/}} @links ) {
    my $res = $http->get("http://127.0.0.1:$shop_out->{port}$link");
    $broken{$link} = $res->{status} if $res->{status} >= 400 && $res->{status} != 403;
}
is_deeply( \%broken, {}, 'every link of the start page and the kind pages answers' );
my $fb = $http->get("${shop_url}tryout/feedback.html")->{content} // q{};
like( $fb, qr{action="\Q${shop_url}\Ecgi-bin/feedback\.cgi"}, 'feedback from its own folder' );
my $members = $http->get("${shop_url}cgi-bin/login.cgi/");
is( $members->{status}, 403, 'the members\' pages are the login script\'s, closed to strangers' );
for my $kind (qw(maillist login)) {
    my $terms = $http->get("${shop_url}cgi-bin/$kind.cgi?agreement=1");
    is( $terms->{status}, 200, "$kind: the terms its form links to are beside the script" );
}
my $found = $http->get("${shop_url}cgi-bin/search.cgi?q=snippets")->{content} // q{};
my @hits  = $found =~ m{<li><a href="([^"]+)"}g;
ok( @hits, 'the search finds the site\'s pages' );
is_deeply( [ grep { $http->get($_)->{status} != 200 } @hits ], [], 'and every result opens' );
stop_tryout($shop_pid);

# A project the window cannot read: one line, no Perl trace.
PQBench::write_file( "$tree/proj/Broken", "not a project\n" );
my $out = `$^X $stage/perl-qorver-tryout --tree $tree --no-open Nowhere 2>&1`;
like( $out, qr/\Aperl-qorver-tryout: [^\n]*\n\z/, 'a project that is not there: one line' )
    or diag($out);
unlike( $out, qr/ line [0-9]+/, 'with no place in the program' );

# A local site that cannot be built (a file where its folder goes): what
# went wrong, in one line.
PQBench::write_file( "$tree/blocked/htdocs", "in the way\n" );
$out = `$^X $stage/perl-qorver-tryout --tree $tree --work $tree/blocked --no-open 2>&1`;
like(
    $out,
    qr/\Aperl-qorver-tryout: building the local site failed: [^\n]*htdocs[^\n]*\n\z/,
    'a site that cannot be built: one line naming the folder'
) or diag($out);
unlike( $out, qr/ line [0-9]+|Path\.pm/, 'and no Perl trace' );

done_testing;

sub start_tryout {
    my ( $work_dir, @project ) = @_;
    my $p = PQBench::free_port();
    pipe my $from, my $to or die "pipe: $!";
    my $child = fork // die "fork: $!";
    if ( !$child ) {
        close $from;
        open STDOUT, '>&', $to or POSIX::_exit(127);
        open STDERR, '>>', "$tree/tryout.log";
        exec $^X, "$stage/perl-qorver-tryout", '--tree', $tree, '--work', $work_dir,
            '--port', $p, '--no-open', @project
            or POSIX::_exit(127);
    }
    close $to;
    my $line = <$from>;
    chomp $line                                if defined $line;
    diag( PQBench::slurp("$tree/tryout.log") ) if !defined $line;
    return ( $child, { port => $p, out => $from }, $line );
}

sub stop_tryout {
    my ($child) = @_;
    kill 'INT', $child;
    waitpid $child, 0;
    return;
}


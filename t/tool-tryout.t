#!/usr/bin/perl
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
plan skip_all => "no staged perl-qorver-compile in $stage" if !-x "$stage/perl-qorver-compile";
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
my $port = PQBench::free_port();
pipe my $from_child, my $to_parent or die "pipe: $!";
my $pid = fork // die "fork: $!";
if ( !$pid ) {
    close $from_child;
    open STDOUT, '>&', $to_parent or POSIX::_exit(127);
    open STDERR, '>',  "$tree/tryout.log";
    exec $^X, "$repo/tools/tryout/perl-qorver-tryout", '--tree', $tree, '--work', $work,
        '--port', $port, '--no-open'
        or POSIX::_exit(127);
}
close $to_parent;
my $url = <$from_child>;
chomp $url if defined $url;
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
        message => $typed
    },
    { headers => { Origin => "http://127.0.0.1:$port", Referer => "${url}tryout/feedback.html" } }
);
cmp_ok( $res->{status}, q{<}, 400, q{the first press is accepted} );
my $mail = $http->get("${url}tryout/mail.html");
is( $mail->{status}, 200, 'mail view' );
like( $mail->{content}, qr/\Q$typed\E/, 'the message is in the mail view' );

kill 'INT', $pid;
my $said = do { local $/ = undef; <$from_child> }
    // q{};
waitpid $pid, 0;
is( $? >> 8, 0, 'Ctrl+C stops it cleanly' );
like( $said, qr/output folder was not changed/, 'and says the output is untouched' );
ok( !$http->get($url)->{success}, 'the server is gone' );
is( output_digest(), $before, "the owner's output is byte for byte as it was" );

done_testing;

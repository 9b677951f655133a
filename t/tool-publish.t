#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# perl-qorver-publish against real servers on 127.0.0.1: OpenSSH's sshd and
# vsftpd with TLS, logging in as a throwaway account whose folder a local
# lighttpd serves. A first contact with an unknown host asks before anything
# moves; the dry run lists what would change; the published scripts arrive
# whole with their modes and answer their check pages; a visitor's entry
# survives a remake and a second publish; a refused key, a wrong folder, a
# full disk and a connection cut midway leave the host as it was. On a
# per-user Apache site under suEXEC the published scripts run as the account
# that uploaded them.
use strict;
use warnings;
use Test::More;
use Digest::SHA ();
use File::Find  ();
use File::Path  qw(make_path);
use FindBin     ();
use IO::Socket::INET;
use POSIX ();
use lib "$FindBin::Bin/lib";
use PQBench;
use PQLayouts;

my $build = PQBench::require_bench();
my $stage = "$build/stage";
plan skip_all => "no staged perl-qorver-publish in $stage" if !-x "$stage/perl-qorver-publish";
plan skip_all =>
    'publishing to local SSH and FTP servers needs root (the test makes a throwaway account)'
    if $> != 0;
for my $program (
    qw(/usr/sbin/sshd /usr/sbin/vsftpd /usr/bin/sftp /usr/bin/ssh-keyscan /usr/bin/curl /usr/bin/openssl)
    )
{
    plan skip_all => "$program is not installed" if !-x $program;
}

my $bench = PQBench->start;

# A per-user Apache site under suEXEC, where the host runs the scripts as
# the account that uploaded them (when this machine can run one).
my $userdir = PQLayouts->start( 'apache-userdir', $bench );
my $root    = $bench->root;
my $repo    = PQBench::repo_dir();
my @KINDS   = qw(feedback referral maillist search msgboard guestbook login);

# The account the host gave the owner: its home holds the site's cgi-bin,
# which the bench's lighttpd serves as /cgi-bin/pub/.
my $user = 'pqpub' . ( $$ % 100000 );
my $home = "$root/home";
my $pub  = "$root/htdocs/cgi-bin/pub";
my @servers;

END {
    kill 'TERM', @servers if @servers;
    system( 'umount', $pub )
        if $pub && -d $pub && `findmnt -n -o TARGET --target $pub 2>/dev/null` =~ /\Q$pub\E/;
    system( 'userdel', $user ) if $user && getpwnam($user);
}
chmod 0755, $root, "$root/htdocs", "$root/htdocs/cgi-bin";
make_path( "$home/.ssh", $pub );
is( system( 'useradd', '-M', '-d', $home, '-s', '/bin/sh', $user ), 0, "throwaway account $user" );
open my $chpasswd, '|-', 'chpasswd' or die "chpasswd: $!";
print {$chpasswd} "$user:Right-pass-4827\n";
close $chpasswd or die 'chpasswd failed';
symlink $pub, "$home/cgi-bin" or die "symlink: $!";

sub run_quiet {
    my $pid = fork // die;
    if ( !$pid ) {
        open STDOUT, '>', '/dev/null';
        open STDERR, '>', '/dev/null';
        exec @_ or POSIX::_exit(127);
    }
    waitpid $pid, 0;
    return $?;
}
run_quiet( 'ssh-keygen', '-q', '-t', 'ed25519', '-N', q{}, '-f', "$root/$_" )
    for qw(hostkey ownerkey strangerkey);
PQBench::write_file( "$root/keys/$_", PQBench::slurp("$root/ownerkey.pub") )
    for $user, ( $userdir ? $userdir->{user} : () );
system( 'chown', '-R', "$user:", $home, $pub );
chmod 0700, "$home/.ssh";
run_quiet(
    'openssl',  'req',           '-x509',   '-newkey',
    'rsa:2048', '-nodes',        '-days',   '2',
    '-subj',    '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout',  "$root/ftp.key", '-out',    "$root/ftp.pem"
);

sub start_server {
    my ( $port, @cmd ) = @_;
    my ( $pid,  $why ) = PQBench::launch(
        \@cmd,
        port   => $port,
        stdout => "$root/servers.log",
        stderr => "$root/servers.log"
    );
    die "$why: " . PQBench::slurp("$root/servers.log") if !$pid;
    push @servers, $pid;
    return $pid;
}

my $ssh_port = PQBench::free_port();
mkdir '/run/sshd', 0755 if !-d '/run/sshd';
PQBench::write_file( "$root/sshd.conf", <<"CONF" );
ListenAddress 127.0.0.1
Port $ssh_port
HostKey $root/hostkey
PidFile none
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
AuthorizedKeysFile $root/keys/%u
StrictModes no
Subsystem sftp internal-sftp
AllowUsers $user @{[ $userdir ? $userdir->{user} : () ]}
CONF
start_server( $ssh_port, '/usr/sbin/sshd', '-D', '-e', '-f', "$root/sshd.conf" );

my $ftp_port = PQBench::free_port();
my $pasv     = 40000 + $$ % 20000;
mkdir "$root/empty";
PQBench::write_file( "$root/vsftpd.conf", <<"CONF" );
listen=YES
listen_address=127.0.0.1
listen_port=$ftp_port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=077
ssl_enable=YES
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=NO
rsa_cert_file=$root/ftp.pem
rsa_private_key_file=$root/ftp.key
pasv_min_port=$pasv
pasv_max_port=@{[ $pasv + 20 ]}
pasv_address=127.0.0.1
secure_chroot_dir=$root/empty
pam_service_name=vsftpd
seccomp_sandbox=NO
CONF
start_server( $ftp_port, '/usr/sbin/vsftpd', "$root/vsftpd.conf" );

# The owner's runtime tree, with a project whose scripts live at /cgi-bin/pub/.
my $tree = "$root/tree";
make_path( map {"$tree/output/$_"} @KINDS );
make_path("$tree/proj");
system( 'cp', '-R', "$stage/$_", "$tree/$_" ) for qw(templates ref);
my $base = $bench->base_url;

sub write_project {
    my ( $site_name, %on ) = @_;
    my ( $project, $home_url, $sendmail, $docroot ) = @on{qw(project home sendmail docroot)};
    $project  //= 'Site';
    $home_url //= $base;
    $sendmail //= $bench->sendmail;
    $docroot  //= $bench->docroot;
    my $text = PQBench::slurp("$repo/t/fixtures/site.pqref");
    $text =~ s{http://127\.0\.0\.1:8080/cgi-bin/}{${home_url}cgi-bin/pub/}g;
    $text =~ s{http://127\.0\.0\.1:8080/}{$home_url}g;
    $text =~ s{\|SendmailPath\|=\|[^|]*\|}{|SendmailPath|=|$sendmail|};
    $text =~ s{\|SearchStartPath\|=\|[^|]*\|}{|SearchStartPath|=|$docroot|};
    $text =~ s{\|SiteName\|=\|[^|]*\|}{|SiteName|=|$site_name|};
    PQBench::write_file( "$tree/proj/$project", $text );
    return is( run_quiet( "$stage/perl-qorver-compile", '--tree', $tree, $project ) >> 8,
        0, "compiled $project ($site_name)" );
}
write_project('Hill Farm Shop');

sub publish {
    my ( $input, @args ) = @_;
    my $out = "$root/publish.out";
    my $pid = fork // die "fork: $!";
    if ( !$pid ) {
        $ENV{HOME} = "$root/ownerhome";
        if ( defined $input ) {
            PQBench::write_file( "$root/stdin", $input );
            open STDIN, '<', "$root/stdin";
        }
        else { open STDIN, '<', '/dev/null' }
        open STDOUT, '>',  $out;
        open STDERR, '>&', \*STDOUT;
        my @cmd
            = ( "$stage/perl-qorver-publish", '--tree', $tree, grep { $_ ne '--terminal' } @args );
        unshift @cmd, 'python3', '-c', 'import pty, sys; sys.exit(pty.spawn(sys.argv[1:]) >> 8)'
            if grep { $_ eq '--terminal' } @args;
        exec @cmd or POSIX::_exit(127);
    }
    waitpid $pid, 0;
    return ( $? >> 8, PQBench::slurp($out) );
}

# The same, with standard input and output on a terminal of its own.
sub at_terminal {
    my ( $input, @args ) = @_;
    return publish( $input, '--terminal', @args );
}

sub write_profile {
    my ( $name, %set ) = @_;
    my %profile = (
        protocol    => 'sftp',
        host        => '127.0.0.1',
        port        => $ssh_port,
        user        => $user,
        key         => "$root/ownerkey",
        known_hosts => "$root/known_hosts",
        ( map { ( "folder.$_" => 'cgi-bin' ) } @KINDS ),
        %set
    );
    PQBench::write_file( "$tree/publish/$name.conf",
        join q{}, map {"$_ = $profile{$_}\n"} grep { defined $profile{$_} } sort keys %profile );
    return "$tree/publish/$name.conf";
}

sub host_files {
    opendir my $dh, $pub or return {};
    return { map { $_ => PQBench::slurp("$pub/$_") } grep { !/\A\.\.?\z/ } readdir $dh };
}

my $sftp = write_profile('Site');
PQBench::write_file( "$root/known_hosts", q{} );

my ( $status, $said ) = publish( undef, 'Site' );
is( $status, 1, 'an unknown host stops the publish when nobody is at a terminal to confirm it' );
like(
    $said,
    qr/not a known host yet \(its key: ED25519 SHA256:\S+\)/,
    '... and shows its fingerprint'
);
is_deeply( host_files(), {}, '... before anything is uploaded' );

# At a terminal the fingerprint is shown and the owner's answer counts.
( $status, $said ) = at_terminal( "n\n", 'Site' );
like( $said, qr/Trust it\? \[y\/N\]/,                 'at a terminal the first contact asks' );
like( $said, qr/not confirmed; nothing was uploaded/, '... and "no" uploads nothing' );
is( PQBench::slurp("$root/known_hosts"), q{}, '... nor remembers the key' );
( $status, $said ) = at_terminal( "y\n", '--dry-run', 'Site' );
like(
    PQBench::slurp("$root/known_hosts"),
    qr/\A\[127\.0\.0\.1\]:$ssh_port ssh-ed25519 /,
    '"yes" remembers the key'
);

( $status, $said ) = publish( undef, '--dry-run', 'Site' );
is( $status, 0, 'dry run' );
like( $said, qr{^  new\s+cgi-bin/feedback\.cgi \(mode 755\)$}m, '... lists a new script' );
like( $said, qr{^  new\s+cgi-bin/login\.eula \(mode 644\)$}m,   '... and the agreement beside it' );
is_deeply( host_files(), {}, '... and changes nothing' );

# The site has a page to search, and the owner has put the members' pages
# where the log-in script serves them from.
PQBench::write_file( $bench->docroot . '/index.html',
    "<!DOCTYPE html><title>Hill Farm Shop</title><p>Fresh eggs every morning.</p>\n" );
PQBench::write_file(
    "$root/perl-qorver-data/htdocs/cgi-bin/pub/login-data/members/index.html",
    "<!DOCTYPE html><title>Members</title><p>Members' news.</p>\n"
);
chmod 0700, "$root/perl-qorver-data/htdocs/cgi-bin/pub/login-data";
( $status, $said ) = publish( undef, 'Site' );
note $said;
my $files = host_files();
is_deeply(
    [ sort keys %{$files} ],
    [ sort( ( map {"$_.cgi"} @KINDS ), 'login.eula', 'maillist.eula' ) ],
    'every script and agreement is on the host, nothing else'
) or diag $said;
is( $files->{"$_.cgi"}, PQBench::slurp("$tree/output/$_/$_.cgi"), "$_.cgi arrived whole" )
    for @KINDS;
is( ( stat "$pub/feedback.cgi" )[2] & 07777, 0755, 'scripts are 755' );
is( ( stat "$pub/login.eula" )[2] & 07777,   0644, 'the rest is 644' );
like( $said, qr/^  $_: all well$/m, "$_: its check page says all is well" ) for @KINDS;
is( $status, 0, 'so the publish ends well' );

# A visitor signs the published guestbook; a remake and a second publish
# keep the entry, since only the named files are written.
my $book  = "${base}cgi-bin/pub/guestbook.cgi";
my $form  = $bench->get("$book?action=sign")->{content} // q{};
my %field = map { $_ => q{} } grep { $_ ne q{pq_token} } $form =~ /\bname="([^"]+)"/g;
my $res   = $bench->post_form(
    $book,
    { %field, action => 'sign', name => 'Ann', comment => 'Lovely eggs' },
    { headers        => { Origin => "http://127.0.0.1:" . $bench->port } }
);
cmp_ok( $res->{status}, '<', 400, 'a visitor signs the published guestbook' );
write_project('Hill Farm Shop and Cafe');
( $status, $said ) = publish( undef, '--dry-run', 'Site', 'guestbook' );
like(
    $said,
    qr{^  changed\s+cgi-bin/guestbook\.cgi}m,
    'after a remake the dry run says the script changed'
);
my $data_before = data_digest();
like( $data_before, qr{guestbook-data/},
    "the guestbook keeps its entry in a data folder on the host" );
publish( undef, '--no-check', 'Site', 'guestbook' );
is( data_digest(), $data_before, "the scripts' data folders are not touched" );
is( host_files()->{'guestbook.cgi'},
    PQBench::slurp("$tree/output/guestbook/guestbook.cgi"),
    'the new script is up'
);
like( $bench->get($book)->{content}, qr/Lovely eggs/, "and the visitor's entry is still there" )
    or diag explain $res;

# What goes wrong leaves the host with old or whole files only.
PQBench::write_file( "$tree/output/feedback/feedback.cgi",
    PQBench::slurp("$tree/output/feedback/feedback.cgi") . ( "# padding\n" x 40000 ) );
my $before = host_files();

# A port held bound but never listening: nothing answers there, and no
# other server of this test can take it meanwhile.
my $silent = IO::Socket::INET->new( LocalAddr => '127.0.0.1', LocalPort => 0, Proto => 'tcp' )
    or die "bind: $!";
my @failures = (
    [   'a key the host does not know',
        { key => "$root/strangerkey" },
        qr/refused the log-in for \Q$user\E/
    ],
    [   'a host nobody answers at',
        { port => $silent->sockport },
        qr/cannot reach 127\.0\.0\.1 port/
    ],
    [   'a folder the host does not have',
        { 'folder.feedback' => 'no/such/folder' },
        qr{no such folder}
    ],
    [   'a connection cut midway',
        { port => cutting_proxy( $ssh_port, 200_000 ) },
        qr/connection to 127\.0\.0\.1 was lost/
    ],
);
push @failures, [ 'a full disk on the host', {}, qr/could not store the files/, \&fill_disk ]
    if can_mount();

for my $row (@failures) {
    my ( $what, $set, $message, $setup ) = @{$row};
    write_profile( 'Site', %{$set} );
    PQBench::write_file( "$root/known_hosts",
        `ssh-keyscan -p $ssh_port 127.0.0.1 2>/dev/null`
            . ( $set->{port} ? `ssh-keyscan -p $set->{port} 127.0.0.1 2>/dev/null` : q{} ) );
    my $undo = $setup ? $setup->() : undef;
    ( $status, $said ) = publish( undef, '--no-check', 'Site', 'feedback' );
    is( $status, 1, "$what: the publish fails" );
    like( $said, $message, "$what: one clear line" ) or diag $said;
    note $said;
    is_deeply( host_files(), $before, "$what: the host holds what it held" );
    $undo->() if $undo;
}
write_profile('Site');

# FTPS with the password on standard input; plain FTP only when asked in
# so many words.
my %ftps = (
    protocol    => 'ftps',
    port        => $ftp_port,
    ca_file     => "$root/ftp.pem",
    key         => undef,
    known_hosts => undef
);
write_profile( 'Site', %ftps );
( $status, $said ) = publish( "Wrong-pass\n", '--password-stdin', 'Site', 'referral' );
like( $said, qr/refused the log-in/, 'FTPS: a wrong password is refused in one line' );
PQBench::write_file( "$tree/output/referral/referral.cgi",
    PQBench::slurp("$tree/output/referral/referral.cgi") . "# remade\n" );
( $status, $said )
    = publish( "Right-pass-4827\n", '--password-stdin', '--no-check', 'Site', 'referral' );
is( $status, 0, 'FTPS: published' ) or diag $said;
is( host_files()->{'referral.cgi'},
    PQBench::slurp("$tree/output/referral/referral.cgi"),
    'FTPS: the script arrived whole'
);
is( ( stat "$pub/referral.cgi" )[2] & 07777, 0755, 'FTPS: with its mode' );
unlike( PQBench::slurp("$tree/publish/Site.conf"), qr/Right-pass/, 'the password is kept nowhere' );
write_profile( 'Site', %ftps, protocol => 'ftp' );
( $status, $said ) = publish( "Right-pass-4827\n", '--password-stdin', 'Site', 'referral' );
is( $status, 2, 'plain FTP is refused unless the profile says so' );
like( $said, qr/unencrypted/, '... saying why' );

# On the per-user Apache site: the profile the first run writes from the
# project's URLs finds the folder (…/~user/cgi-bin/pub/ is
# public_html/cgi-bin/pub); suEXEC runs what was uploaded, and a visitor's
# first press on the pasted form is delivered.
SKIP: {
    skip "per-user Apache site: $PQLayouts::WHY", 9 if !$userdir;
    my $site_user = $userdir->{user};
    system( 'usermod', '-p', q{*}, $site_user );
    my $site_home = $userdir->{docroot} =~ s{/public_html\z}{}r;
    my $remote    = "$userdir->{cgi_dir}/pub";
    make_path($remote);
    system( 'chown', "$site_user:", $remote );
    PQBench::write_file( "$userdir->{docroot}/index.html",
        "<!DOCTYPE html><title>Pat's pottery</title><p>Classes on Tuesdays.</p>\n" );
    write_project(
        "Pat's pottery",
        project  => 'Pottery',
        home     => $userdir->home_url,
        sendmail => $userdir->{sendmail},
        docroot  => $userdir->{docroot}
    );
    ( $status, $said ) = publish( undef, 'Pottery' );
    is( $status, 2, 'the first run writes the profile and stops' );
    my $profile = "$tree/publish/Pottery.conf";
    like(
        PQBench::slurp($profile),
        qr{^folder\.feedback = public_html/cgi-bin/pub$}m,
        "... with the folder the script's URL implies"
    );
    is( ( stat $profile )[2] & 0777, 0600, '... readable by its owner alone' );
    open my $fh, '>>', $profile or die "$profile: $!";
    print {$fh} "user = $site_user\nport = $ssh_port\nkey = $root/ownerkey\n"
        . "known_hosts = $root/known_hosts\n";
    close $fh;
    PQBench::write_file( "$root/known_hosts", `ssh-keyscan -p $ssh_port 127.0.0.1 2>/dev/null` );
    ( $status, $said ) = publish( undef, 'Pottery', 'feedback', 'guestbook', 'search' );
    like( $said, qr/^  $_: all well$/m, "suEXEC runs the published $_ script: all well" )
        for qw(feedback guestbook search);
    is( ( stat "$remote/feedback.cgi" )[4],
        ( getpwnam $site_user )[2],
        'the script belongs to the site user'
    );

    # The form as the owner pastes it from the snippets page.
    my %named  = ( lt => '<', gt => '>', quot => q{"}, amp => q{&}, '#39' => q{'} );
    my ($code) = grep {/<form\b/}
        map {s/&(lt|gt|quot|amp|#39);/$named{$1}/gr}
        PQBench::slurp("$tree/output/feedback/feedback.scriptlets.html")
        =~ m{<pre\b[^>]*>(.*?)</pre>}gs;
    my $page = $userdir->write_page( 'contact.html',
        "<!DOCTYPE html>\n<title>Contact</title>\n$code\n" );
    my ($form)   = ( $bench->get($page)->{content} // q{} ) =~ m{(<form\b.*?</form>)}s;
    my ($action) = ( $form // q{} )                         =~ m{\baction="([^"]+)"};
    my %fields   = map { $_ => q{} } ( $form // q{} )       =~ m{\bname="([^"]+)"}g;
    my ($origin) = $page                                    =~ m{\A(https?://[^/]+)};
    my $typed    = "Published and pressed once $$";
    my $res      = $bench->post_form(
        $action // "${origin}/",
        { %fields, name => 'Ann', email => 'ann@example.org', subject => 'Hi', message => $typed },
        { headers       => { Origin => $origin, Referer => $page } }
    );
    ok( ( grep { $_->body =~ /\Q$typed\E/ } $userdir->mails ),
        "a visitor's first press is delivered" )
        or diag $res->{status}, $userdir->error_log;
}

done_testing;

# A TCP relay that cuts each connection after the client has sent that
# many bytes.
sub cutting_proxy {
    my ( $target, $limit ) = @_;
    my $listen = IO::Socket::INET->new(
        LocalAddr => '127.0.0.1',
        LocalPort => 0,
        Listen    => 8,
        ReuseAddr => 1
    ) or die "proxy: $!";
    my $pid = fork // die;
    if ( !$pid ) {
        while ( my $client = $listen->accept ) {
            next if fork;
            my $server = IO::Socket::INET->new( PeerAddr => '127.0.0.1', PeerPort => $target )
                or POSIX::_exit(1);
            my $sent = 0;
            my $sel  = q{};
            vec( $sel, fileno $_, 1 ) = 1 for $client, $server;
            while ( select( my $r = $sel, undef, undef, 30 ) > 0 ) {
                for my $pair ( [ $client, $server ], [ $server, $client ] ) {
                    next if !vec( $r, fileno $pair->[0], 1 );
                    my $n = sysread $pair->[0], my $buf, 16384;
                    POSIX::_exit(0) if !$n;
                    $sent += $n     if $pair->[0] == $client;
                    POSIX::_exit(0) if $sent > $limit;
                    syswrite $pair->[1], $buf;
                }
            }
            POSIX::_exit(0);
        }
        POSIX::_exit(0);
    }
    push @servers, $pid;
    return $listen->sockport;
}

# Every file the scripts keep on the host, with its bytes.
sub data_digest {
    my %sum;
    File::Find::find(
        sub { $sum{$File::Find::name} = Digest::SHA::sha256_hex( PQBench::slurp($_) ) if -f },
        grep {-d} "$root/perl-qorver-data",
        glob("$pub/*-data*")
    );
    return join "\n", map {"$_ $sum{$_}"} sort keys %sum;
}

sub can_mount {
    mkdir "$root/probe";
    return 0 if run_quiet( 'mount', '-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', "$root/probe" );
    run_quiet( 'umount', "$root/probe" );
    return 1;
}

# Mounts a small file system over the upload folder, holding what it held.
sub fill_disk {
    my $saved = host_files();
    my $room  = 64 * 1024;
    $room += length for values %{$saved};
    system( 'mount', '-t', 'tmpfs', '-o', "size=$room,mode=0755", 'tmpfs', $pub ) == 0
        or die "mount: $?";
    PQBench::write_file( "$pub/$_", $saved->{$_} )  for keys %{$saved};
    chmod( ( /\.cgi\z/ ? 0755 : 0644 ), "$pub/$_" ) for keys %{$saved};
    system( 'chown', '-R', "$user:", $pub );
    return sub { system( 'umount', $pub ) };
}

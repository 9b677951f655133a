# SPDX-License-Identifier: MIT
package PQBench;

=head1 NAME

PQBench - a real web server for testing the generated CGI scripts

=head1 SYNOPSIS

    use lib 't/lib';
    use PQBench;
    my $bench = PQBench->start;        # skips the test file when no build exists
    my $url = $bench->install('feedback', set => {SiteName => 'Test'},
                              settings => {FormMinSeconds => 0});
    my $res = $bench->get($url);
    my $token = PQBench::form_value($res->{content}, 'pq_token');
    $res = $bench->post_form($url, {name => 'Ann', pq_token => $token});
    my @mails = $bench->mails;         # each {argv, headers, header(), body, raw}

=head1 WHAT IT DOES

start(stream_body => 1) hands request bodies to the scripts as they arrive
(as Apache does) instead of whole. start() writes a lighttpd configuration in a temporary folder (document root
htdocs/ with cgi-bin/, the error log, the mail spool), starts
C<lighttpd -D> on 127.0.0.1 at a free port and stops it when the object goes
away or the test ends. Templates are assembled from the current sources
(scripts/assemble.pl) together with data/templates/*, so tests always run the
code in the tree.

install(KIND, as => NAME, set => {Key => Value}, on => [Keys], off => [Keys],
settings => {Name => 'perl literal'}) runs
C<perl-qorver-compile t/fixtures/site.pqref KIND> with the server's URLs and the
sendmail stand-in filled in, puts the script in htdocs/cgi-bin/NAME/ (NAME
defaults to KIND, so each install has a data folder of its own) with its run
bit, replaces the values of the named "my $Name = ...;" lines of the
script's settings section, and returns the script's URL. taint => 1 adds
-T to the script's #! line, as hosts that force taint mode do; with
PQ_TAINT=1 in the environment every install gets it, a wider check than
the contract's; PQBench::perl_for(PATH) is perl with the switches to run
such a script directly.
The generated support files stay in $bench->generated(NAME).
compile(FOLDER, ARGS) runs perl-qorver-compile with ARGS (as
compile_args(KIND, NAME, %opt) gives them) and the bench's templates into
FOLDER (t/lib/PQLayouts.pm installs on other servers through it).

Other helpers: get(URL), token_of(URL, [CLIENT]) (the pq_token of a fresh GET), post_form(URL, {..} or [pairs], [{headers => {..}}]), post_raw(URL,
BODY, TYPE), request(METHOD, URL, {..}) (HTTP::Tiny responses, keep_alive
off); aged_token(NAME, FORM, SECONDS, [CLIENT]) signs a token issued that long
ago with the installed script's own key for that client address (default
127.0.0.1, the bench's own; fetch a page first so the key exists);
form_value(HTML, FIELD); check_page(URL, [dir => DATA-FOLDER]) (the check page
with its details, as the owner opens it with the one-time code from the data
folder); choose_admin_password(NAME, PASSWORD) (the
owner's first visit to the admin page, with the one-time code read from
the data folder) and PQBench::cookie_of(RESPONSE); mails() (each with argv, header(NAME), headers(NAME),
body (decoded), raw) and clear_mails(); sendmail_fails(1/0) makes the
stand-in exit 75; edit_settings(NAME, Var => 'literal'); data_dir(NAME) (where the
script keeps its data), script_path(NAME), generated(NAME); parallel(N, sub {...}) runs N forked
clients and returns what each returned; error_log() (server log plus the
scripts' STDERR); PQBench::slurp(PATH), PQBench::capture(CMD...) and
PQBench::load_lib(NAMES) (scripts/lib fragments into package main),
PQBench::write_file(PATH, BYTES) (makes the folders first),
PQBench::launch([COMMAND...], port => N, stdout => PATH, stderr => PATH) (a
server started in a session of its own, waited for on its port).

The build is found through PQ_BUILD_DIR, else build-tests/, build/ or
build-ci/ in the checkout; without its stage/perl-qorver-compile or lighttpd the test file is
skipped with a message saying so.

=cut

use strict;
use warnings;
use Carp           qw(croak);
use Cwd            qw(abs_path);
use Encode         ();
use Fcntl          qw(:flock);
use File::Basename qw(dirname);
use File::Copy     qw(copy);
use File::Find     ();
use File::Path     qw(make_path);
use File::Temp     qw(tempdir);
use HTTP::Tiny;
use IO::Socket::INET;
use MIME::QuotedPrint ();
use POSIX             ();
use Test::More        ();
use Time::HiRes       ();

my $REPO     = abs_path( dirname(__FILE__) . '/../..' );
my $LIGHTTPD = '/usr/sbin/lighttpd';
my @BENCHES;

sub repo_dir { return $REPO }

sub find_build {
    my @candidates = grep { defined && $_ ne q{} } $ENV{PQ_BUILD_DIR},
        map {"$REPO/$_"} qw(build-tests build build-ci);
    for my $dir (@candidates) {
        return $dir if -x "$dir/stage/perl-qorver-compile";
    }
    return;
}

# Skips the whole test file unless a build with perl-qorver-compile and lighttpd exist.
sub require_bench {
    my $build = find_build();
    Test::More::plan(
        skip_all => 'no build with perl-qorver-compile found (set PQ_BUILD_DIR or build into '
            . "$REPO/build-tests)" )
        if !$build;
    Test::More::plan( skip_all => "lighttpd is not installed ($LIGHTTPD)" ) if !-x $LIGHTTPD;
    return $build;
}

sub free_port {
    my $sock = IO::Socket::INET->new(
        LocalAddr => '127.0.0.1',
        LocalPort => 0,
        Listen    => 1,
        ReuseAddr => 1
    ) or croak "cannot bind a port: $!";
    my $port = $sock->sockport;
    close $sock;
    return $port;
}

sub start {
    my ( $class, %opt ) = @_;
    my $build = require_bench();
    my $root  = tempdir( 'pqbench-XXXXXX', TMPDIR => 1, CLEANUP => !$ENV{PQ_KEEP_BENCH} );
    my $self  = bless {
        root    => $root,
        build   => $build,
        docroot => "$root/htdocs",
        spool   => "$root/spool",
        http    => HTTP::Tiny->new( keep_alive => 0, timeout => 60, max_redirect => 0 ),
        owner   => $$,
        stream  => $opt{stream_body} ? 1 : 0,
    }, $class;
    make_path( "$root/htdocs/cgi-bin", "$root/spool", "$root/gen" );
    $self->_assemble_templates;
    for my $attempt ( 1 .. 5 ) {
        last                                                if $self->_start_server;
        croak "lighttpd did not start; see $root/error.log" if $attempt == 5;
    }
    push @BENCHES, $self;
    return $self;
}

sub _run {
    my (@cmd) = @_;
    my $pid = fork;
    croak "fork: $!" if !defined $pid;
    if ( !$pid ) {
        open STDOUT, '>', '/dev/null';
        exec { $cmd[0] } @cmd or POSIX::_exit(127);
    }
    waitpid $pid, 0;
    return $? >> 8;
}

sub _assemble_templates {
    my ($self) = @_;
    my $out = "$self->{root}/templates";
    croak 'assembling the templates failed'
        if _run( $^X, "$REPO/scripts/assemble.pl", "$REPO/scripts", $out );
    for my $src ( glob "$REPO/data/templates/*/*.pqtmplt" ) {
        my ( $kind, $name ) = $src =~ m{/([^/]+)/([^/]+)\z};
        make_path("$out/$kind");
        copy( $src, "$out/$kind/$name" ) or croak "copy $src: $!";
    }
    return;
}

sub _start_server {
    my ($self) = @_;
    my $root = $self->{root};
    $self->{port} = free_port();
    open my $fh, '>', "$root/server.conf" or croak "server.conf: $!";
    print {$fh} <<"CONF";
server.document-root = "$root/htdocs"
server.bind = "127.0.0.1"
server.port = $self->{port}
server.errorlog = "$root/error.log"
server.modules = ( "mod_setenv", "mod_cgi" )
server.max-worker = 0
server.stream-request-body = $self->{stream}
cgi.assign = ( ".cgi" => "" )
setenv.add-environment = ( "PQ_MAIL_SPOOL" => "$self->{spool}" )
index-file.names = ( "index.html" )
mimetype.assign = ( ".html" => "text/html", ".txt" => "text/plain", ".css" => "text/css" )
CONF
    close $fh or croak "server.conf: $!";
    croak "lighttpd rejects $root/server.conf"
        if _run( $LIGHTTPD, '-tt', '-f', "$root/server.conf" );

    # The scripts' STDERR (their error log) reaches lighttpd's.
    my ( $pid, $why ) = launch(
        [ $LIGHTTPD, '-D', '-f', "$root/server.conf" ],
        port   => $self->{port},
        stdout => '/dev/null',
        stderr => "$root/cgi-stderr.log"
    );
    return 0 if !$pid;
    $self->{pid} = $pid;
    return 1;
}

# launch([COMMAND...], port => N, stdout => PATH, stderr => PATH): starts a
# server in a session of its own (so a signal to the test's group does not
# reach it) and waits up to ten seconds for its port to answer. Returns
# its pid, or (undef, why) when it exited or never answered (it is then
# stopped). Without a port it only starts it.
sub launch {
    my ( $cmd, %opt ) = @_;
    my $pid = fork;
    croak "fork: $!" if !defined $pid;
    if ( !$pid ) {
        POSIX::setsid();
        open STDIN,  '<',  '/dev/null';
        open STDOUT, '>>', $opt{stdout} // '/dev/null';
        open STDERR, '>>', $opt{stderr} // '/dev/null';
        exec { $cmd->[0] } @{$cmd} or POSIX::_exit(127);
    }
    return $pid if !$opt{port};
    my $deadline = Time::HiRes::time() + 10;
    while ( Time::HiRes::time() < $deadline ) {
        return ( undef, "$cmd->[0] exited at start" ) if waitpid( $pid, POSIX::WNOHANG() ) == $pid;
        my $sock = IO::Socket::INET->new(
            PeerAddr => '127.0.0.1',
            PeerPort => $opt{port},
            Timeout  => 1
        );
        if ($sock) {
            close $sock;
            return $pid;
        }
        Time::HiRes::sleep(0.02);
    }
    kill 'TERM', $pid;
    waitpid $pid, 0;
    return ( undef, "$cmd->[0] did not answer on port $opt{port}" );
}

sub stop {
    my ($self) = @_;
    return if !$self->{pid} || $self->{owner} != $$;

    # Called from END: waitpid must not change the test's exit status.
    local $? = $?;
    kill 'TERM', $self->{pid};
    my $deadline = Time::HiRes::time() + 5;
    while ( waitpid( $self->{pid}, POSIX::WNOHANG() ) == 0 ) {
        if ( Time::HiRes::time() > $deadline ) {
            kill 'KILL', $self->{pid};
            waitpid $self->{pid}, 0;
            last;
        }
        Time::HiRes::sleep(0.02);
    }
    delete $self->{pid};
    return;
}

sub DESTROY {
    my ($self) = @_;
    $self->stop;
    return;
}

END {
    $_->stop for @BENCHES;
}

sub port      { return $_[0]{port} }
sub root      { return $_[0]{root} }
sub docroot   { return $_[0]{docroot} }
sub base_url  { return "http://127.0.0.1:$_[0]{port}/" }
sub sendmail  { return "$REPO/t/bin/fake-sendmail" }
sub generated { return "$_[0]{root}/gen/$_[1]" }

sub script_path {
    my ( $self, $name ) = @_;
    return "$self->{docroot}/cgi-bin/$name/" . $self->{kind_of}{$name} . '.cgi';
}

# Where an installed script keeps its data when its settings leave the
# choice to it: outside the document root, unless a folder beside the
# script already holds data (an install from before).
sub data_dir {
    my ( $self, $name ) = @_;
    my $kind   = $self->{kind_of}{$name};
    my $beside = "$self->{docroot}/cgi-bin/$name/$kind-data";
    return $beside if -d $beside;
    return "$self->{root}/perl-qorver-data/htdocs/cgi-bin/$name/$kind-data";
}

my %URL_KEY = (
    feedback  => 'FeedbackUrlDir',
    referral  => 'ReferralUrlDir',
    maillist  => 'MaillistUrlDir',
    search    => 'SearchUrlDir',
    msgboard  => 'MsgBoardUrlDir',
    guestbook => 'GuestbookUrlDir',
    login     => 'LoginUrlDir',
);

# Arguments for perl-qorver-compile: the bench's own values first, then the caller's.
sub compile_args {
    my ( $self, $kind, $name, %opt ) = @_;
    my %set = (
        HomePageUrl     => $self->base_url,
        SendmailPath    => $self->sendmail,
        SearchStartPath => $self->{docroot},
        SearchStartUrl  => $self->base_url,
        $URL_KEY{$kind} => $self->base_url . "cgi-bin/$name/",
        %{ $opt{set} || {} },
    );
    my @args = ( $opt{project} || "$REPO/t/fixtures/site.pqref", $kind );
    push @args, '--set', "$_=$set{$_}" for sort keys %set;
    push @args, '--on',  $_ for @{ $opt{on}  || [] };
    push @args, '--off', $_ for @{ $opt{off} || [] };
    return @args;
}

# Runs perl-qorver-compile with @args (as compile_args gives them) into
# the folder $gen, with the bench's templates.
sub compile {
    my ( $self, $gen, @args ) = @_;
    make_path($gen);
    my $status = _run( "$self->{build}/stage/perl-qorver-compile",
        @args, '--templates', "$self->{root}/templates", '--out', $gen );
    croak "perl-qorver-compile failed for $args[1] (exit $status)" if $status;
    return $gen;
}

sub install {
    my ( $self, $kind, %opt ) = @_;
    croak "unknown kind $kind" if !$URL_KEY{$kind};
    my $name = $opt{as} || $kind;
    croak "bad install name $name" if $name !~ /\A[A-Za-z0-9_-]+\z/;
    my $gen = $self->generated($name);
    $self->compile( $gen, $self->compile_args( $kind, $name, %opt ) );
    my $dir = "$self->{docroot}/cgi-bin/$name";
    make_path($dir);
    $self->{kind_of}{$name} = $kind;
    my $script = "$dir/$kind.cgi";
    copy( "$gen/$kind.cgi", $script ) or croak "copy $kind.cgi: $!";
    chmod 0755, $script;
    $self->_force_taint($script)                       if $opt{taint} || $ENV{PQ_TAINT};
    $self->edit_settings( $name, %{ $opt{settings} } ) if $opt{settings};
    return $self->base_url . "cgi-bin/$name/$kind.cgi";
}

# perl and the switches a script's #! line asks to be given on perl's
# command line too (-T), to run the script file directly.
sub perl_for {
    my ($path) = @_;
    return ( $^X, slurp($path) =~ /\A#![^\n]* -T/ ? ('-T') : () );
}

# Turns taint mode on in the script's #! line, as hosts that force perl -T
# do.
sub _force_taint {
    my ( $self, $path ) = @_;
    my $text = slurp($path);
    $text =~ s/\A(#![^\n]*)/$1 -T/ or croak "no #! line in $path";
    write_file( $path, $text );
    return;
}

# Replaces the values of "my $Name = ...;" lines in an installed script.
# Values are Perl literals: 0, "'text'".
sub edit_settings {
    my ( $self, $name, %value ) = @_;
    my $path = $self->script_path($name);
    open my $in, '<:raw', $path or croak "$path: $!";
    my $text = do { local $/ = undef; <$in> };
    close $in;
    for my $var ( sort keys %value ) {
        my $count = $text =~ s/^(my \$\Q$var\E\s*=\s*)[^\n]*;[ \t]*$/$1$value{$var};/mg;
        croak "no single setting line for \$$var in $path" if $count != 1;
    }
    open my $out, '>:raw', $path or croak "$path: $!";
    print {$out} $text;
    close $out or croak "$path: $!";
    return;
}

sub get {
    my ( $self, $url, %headers ) = @_;
    return $self->{http}->get( $url, { headers => \%headers } );
}

# The form token of a freshly fetched page, through $client (anything with
# a get method, e.g. an HTTP::Tiny of another address) or the bench itself.
sub token_of {
    my ( $self, $page_url, $client ) = @_;
    my $res = ( $client || $self )->get($page_url);
    return form_value( $res->{content}, 'pq_token' );
}

# Fields as a hash ref or an array ref of pairs (to send a name twice).
# Values are characters; HTTP::Tiny encodes them as UTF-8. $options as
# HTTP::Tiny's ({ headers => { Origin => ... } }).
sub post_form {
    my ( $self, $url, $fields, $options ) = @_;
    return $self->{http}->post_form( $url, $fields, $options || {} );
}

# Sends a form the way a visitor's browser does: the fields (a hash ref; a
# value of undef leaves that field out), the empty robot trap and a form
# token. The token is the page's own, fetched from $url, unless the fields
# name pq_token or aged => [SCRIPT, FORM] asks for one issued ten seconds
# ago (past the minimum fill time). Options: headers => { ... }, and
# client => anything with get and post_form (an HTTP::Tiny bound to
# another address).
sub post {
    my ( $self, $url, $fields, %opt ) = @_;
    my $client = $opt{client} || $self->{http};
    my %form   = ( pq_website => q{}, %{$fields} );
    if ( !exists $form{pq_token} ) {
        $form{pq_token}
            = $opt{aged}
            ? $self->aged_token( @{ $opt{aged} }, 10 )
            : $self->token_of( $url, $client );
    }
    delete @form{ grep { !defined $form{$_} } keys %form };
    return $client->post_form( $url, \%form, { headers => $opt{headers} || {} } );
}

sub post_raw {
    my ( $self, $url, $body, $type ) = @_;
    return $self->{http}->request(
        'POST', $url,
        {   headers => { 'Content-Type' => $type || 'application/x-www-form-urlencoded' },
            content => $body
        }
    );
}

sub request {
    my ( $self, $method, $url, $opt ) = @_;
    return $self->{http}->request( $method, $url, $opt || {} );
}

# The value attribute of the named input in a page (entities decoded).
sub form_value {
    my ( $html, $name ) = @_;
    return if !defined $html;
    my ($tag)   = $html =~ /(<input\b[^>]*\bname="\Q$name\E"[^>]*>)/ or return;
    my ($value) = $tag  =~ /\bvalue="([^"]*)"/                       or return;
    return html_unescape($value);
}

sub html_unescape {
    my ($text) = @_;
    my %named = ( amp => '&', lt => '<', gt => '>', quot => '"', apos => q{'} );
    $text =~ s/&(amp|lt|gt|quot|apos);/$named{$1}/g;
    $text =~ s/&#([0-9]+);/chr $1/ge;
    $text =~ s/&#x([0-9A-Fa-f]+);/chr hex $1/ge;
    return $text;
}

# Sets the token's issue time back, so a test need not wait out the
# minimum fill time: reads the script's key and signs with the library,
# for the bench's own client address unless another is given.
sub aged_token {
    my ( $self, $name, $form, $age, $client ) = @_;
    load_lib(qw(base html store guard));
    my $key = main::pq_read_file( $self->data_dir($name) . '/secret.key' );
    croak "no key yet for $name (fetch its form first)" if $key eq q{};
    return main::pq_make_token( $key, $form, time - $age, defined $client ? $client : '127.0.0.1' );
}

# Loads lib fragments into package main (for tests of the helpers).
my %LOADED;

sub load_lib {
    my (@names) = @_;
    for my $name (@names) {
        next if $LOADED{$name}++;
        my $file = "$REPO/scripts/lib/$name.pl";
        croak "cannot read $file" if !-r $file;
        my $error = _load_into_main($file);
        croak "loading $file: $error" if $error;
    }
    return;
}

# Chooses the first admin password of an installed script the way its
# owner does: opens the admin page (which writes the one-time code into the
# data folder), reads the code from there and sends the setup form.
# Returns the response (a 303 with the session cookie when it worked).
sub choose_admin_password {
    my ( $self, $name, $password ) = @_;
    my $url = $self->base_url . "cgi-bin/$name/$self->{kind_of}{$name}.cgi";
    $self->get("$url?admin=1");
    my ($file) = glob $self->data_dir($name) . '/admin-setup-*.txt';
    croak "no one-time code in the data folder of $name" if !defined $file;
    ( my $code = slurp($file) ) =~ s/\s+//g;
    return $self->post_form( $url,
        { action => 'setup', code => $code, password => $password, again => $password } );
}

# The check page as its owner sees it: the verdict page first (which
# writes a one-time code into the data folder), then that code posted
# back. The code is looked for in the script's data folder below the
# bench's root (within => another root, as a site of PQLayouts has), or in
# dir => the data folder an install names itself.
sub check_page {
    my ( $self, $url, %opt ) = @_;
    my $first = $self->get("$url?check=1");
    return $first if $first->{status} != 200;
    my ( $name, $kind ) = $url =~ m{/([^/]+)/([a-z]+)\.cgi\z} or croak "not a script: $url";
    my @found;
    if ( $opt{dir} ) {
        @found = glob "$opt{dir}/check-code-*.txt";
    }
    else {
        File::Find::find(
            sub {
                push @found, $File::Find::name
                    if /\Acheck-code-[0-9a-f]{16}\.txt\z/
                    && $File::Find::dir =~ m{/\Q$name\E/\Q$kind\E-data[^/]*\z};
            },
            $opt{within} || $self->{root}
        );
    }
    croak "no check code for $name" if @found != 1;
    ( my $code = slurp( $found[0] ) ) =~ s/\s+//g;
    return $self->post_form( "$url?check=1", { check => 1, code => $code } );
}

# The "name=value" part of a response's Set-Cookie header, or undef.
sub cookie_of {
    my ($res)    = @_;
    my ($cookie) = ( $res->{headers}{'set-cookie'} || q{} ) =~ /\A([^;]+)/;
    return $cookie;
}

sub sendmail_fails {
    my ( $self, $on ) = @_;
    my $flag = "$self->{spool}/fail";
    if ($on) {
        open my $fh, '>', $flag or croak "$flag: $!";
        close $fh;
    }
    else {
        unlink $flag;
    }
    return;
}

# Writes bytes to a file, making its folders first (test fixtures).
sub write_file {
    my ( $path, $bytes ) = @_;
    my ($dir) = $path =~ m{\A(.*)/};
    make_path($dir) if defined $dir && !-d $dir;
    open my $fh, '>:raw', $path or croak "$path: $!";
    print {$fh} $bytes;
    close $fh or croak "$path: $!";
    return;
}

sub clear_mails {
    my ($self) = @_;
    unlink "$self->{spool}/mail.spool";
    return;
}

# Every recorded message, oldest first.
sub mails {
    my ($self) = @_;
    return read_spool( $self->{spool} );
}

# The messages recorded by t/bin/fake-sendmail in a spool folder.
sub read_spool {
    my ($spool) = @_;
    my $path = "$spool/mail.spool";
    open my $fh, '<:raw', $path or return;
    flock $fh, LOCK_SH;
    my $data = do { local $/ = undef; <$fh> };
    close $fh;
    my @mails;
    while ( $data =~ /\G(PQMAIL (\d+) (\d+)\n)/gc ) {
        my ( $argc, $length ) = ( $2, $3 );
        my @argv;
        for ( 1 .. $argc ) {
            $data =~ /\G([^\n]*)\n/gc or croak 'spool record cut short';
            ( my $arg = $1 ) =~ s/\\(\\|n)/$1 eq 'n' ? "\n" : "\\"/ge;
            push @argv, $arg;
        }
        my $start = pos $data;
        croak 'spool record cut short' if $start + $length + 1 > length $data;
        my $raw = substr $data, $start, $length;
        pos($data) = $start + $length + 1;
        push @mails, parse_mail( $raw, \@argv );
    }
    croak 'spool holds a torn record' if ( pos($data) || 0 ) != length $data;
    return @mails;
}

# {argv, raw, headers => {lower-case name => [values]}, body (decoded text)}
sub parse_mail {
    my ( $raw, $argv ) = @_;
    my ( $head, $body ) = split /\r?\n\r?\n/, $raw, 2;
    $body = q{} if !defined $body;
    $head =~ s/\r?\n[ \t]+/ /g;
    my %headers;
    for my $line ( split /\r?\n/, $head ) {
        my ( $name, $value ) = $line =~ /\A([^:\s]+):[ \t]*(.*)\z/ or next;
        push @{ $headers{ lc $name } }, $value;
    }
    my $cte
        = $headers{'content-transfer-encoding'} ? $headers{'content-transfer-encoding'}[0] : q{};
    my $bytes = $cte =~ /quoted-printable/i ? MIME::QuotedPrint::decode_qp($body) : $body;
    my $text  = eval { Encode::decode( 'UTF-8', $bytes, Encode::FB_CROAK() ) };
    return PQBench::Mail->new(
        argv    => $argv,
        raw     => $raw,
        headers => \%headers,
        body    => defined $text ? $text : $bytes
    );
}

# Forks $count children running $code->($index); each child's return value
# (a line of text) comes back in the list, in index order.
sub parallel {
    my ( $self, $count, $code ) = @_;
    my $dir = tempdir( DIR => $self->{root} );
    my @pids;
    for my $index ( 0 .. $count - 1 ) {
        my $pid = fork;
        croak "fork: $!" if !defined $pid;
        if ( !$pid ) {
            $self->{owner} = 0;
            my $result = eval { $code->($index) };
            $result = "died: $@" if !defined $result && $@;
            open my $fh, '>', "$dir/$index" or POSIX::_exit(1);
            print {$fh} defined $result ? $result : q{};
            close $fh;
            POSIX::_exit(0);
        }
        push @pids, $pid;
    }
    waitpid $_, 0 for @pids;
    my @results;
    for my $index ( 0 .. $count - 1 ) {
        open my $fh, '<', "$dir/$index" or do { push @results, undef; next };
        push @results, scalar do { local $/ = undef; <$fh> };
        close $fh;
    }
    return @results;
}

sub slurp {
    my ($path) = @_;
    open my $fh, '<:raw', $path or croak "$path: $!";
    my $text = do { local $/ = undef; <$fh> };
    close $fh;
    return defined $text ? $text : q{};
}

# Output (stdout and stderr together) of a command run without a shell.
sub capture {
    my (@cmd) = @_;
    my $pid   = open my $from, '-|';
    croak "fork: $!" if !defined $pid;
    if ( !$pid ) {
        open STDERR, '>&', \*STDOUT or POSIX::_exit(126);
        exec { $cmd[0] } @cmd or POSIX::_exit(127);
    }
    my $out = do { local $/ = undef; <$from> };
    close $from;
    return defined $out ? $out : q{};
}

# The server's error log followed by what the scripts wrote to STDERR.
sub error_log {
    my ($self) = @_;
    return join q{}, map { -e $_ ? slurp($_) : q{} } "$self->{root}/error.log",
        "$self->{root}/cgi-stderr.log";
}

package main;

# A file run by "do" is compiled in the package of the code that runs it.
sub PQBench::_load_into_main {
    my ($file) = @_;
    do $file;
    return $@;
}

package PQBench::Mail;

sub new {
    my ( $class, %fields ) = @_;
    return bless {%fields}, $class;
}

# First value of a header (decoded RFC 2047 words), or undef.
sub header {
    my ( $self, $name ) = @_;
    my $values = $self->{headers}{ lc $name } or return;
    return PQBench::decode_words( $values->[0] );
}

sub headers { my ( $self, $name ) = @_; return @{ $self->{headers}{ lc $name } || [] } }
sub body    { return $_[0]{body} }
sub raw     { return $_[0]{raw} }
sub argv    { return @{ $_[0]{argv} } }

package PQBench;

sub decode_words {
    my ($text) = @_;
    return if !defined $text;
    require MIME::Base64;
    $text =~ s/\?=\s+=\?/?==?/g;
    $text
        =~ s{=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=}{Encode::decode('UTF-8', MIME::Base64::decode_base64($1))}gie;
    return $text;
}

1;

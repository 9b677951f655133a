# SPDX-License-Identifier: MIT
package PQLayouts;

=head1 NAME

PQLayouts - web servers set up the way hosts set them up, for the scripts' tests

=head1 SYNOPSIS

    my $bench = PQBench->start;                  # compiles; lighttpd is one layout
    my $site  = PQLayouts->start( 'apache-userdir', $bench );
    my $url   = $site->install( 'feedback', 'fb' );
    my @mails = $site->mails;

=head1 DESCRIPTION

Each layout is a real server on 127.0.0.1 at a free port, with its own
folder, site user and sendmail stand-in (t/bin/fake-sendmail copied beside
its spool, since suEXEC clears the environment):

    lighttpd            the bench's own server: site at the top, cgi-bin
                        under the document root (served as files too)
    apache-userdir      Apache 2.4 per-user site /~USER/ (UserDir
                        public_html) with suEXEC running the scripts as
                        USER, a site user made for the run; DOCUMENT_ROOT
                        is the server's, not the user's folder
    apache-scriptalias  Apache with ScriptAlias /cgi-bin/ to a folder
                        outside the document root
    apache-prefix       Apache with the site under /shop/ (Alias), its
                        scripts in /shop/cgi-bin/ (ScriptAlias)
    nginx               nginx with fcgiwrap running the .cgi files

start(NAME, BENCH) returns undef and sets $PQLayouts::WHY when the layout
cannot run here (no server program, not root for Apache's suEXEC). Methods:
home_url (the site's home page), page_dir and page_url (a folder of the site
for pasted pages), install(KIND, NAME, set => {...}) (compiled by the bench's
perl-qorver-compile with this site's URLs, put in the site's cgi-bin/NAME/, owned by
the site user; a second call is a remake and re-upload), script_dir(NAME),
served_dirs ([folder, web path] pairs this server hands out as files),
mails(), clear_mails(), error_log(),
stop().

=cut

use strict;
use warnings;
use Carp           qw(croak);
use File::Basename qw(dirname);
use File::Copy     qw(copy);
use File::Path     qw(make_path remove_tree);
use File::Temp     qw(tempdir);
use IO::Socket::INET;
use POSIX       ();
use Time::HiRes ();
use PQBench;

our $WHY = q{};
my @RUNNING;

my $APACHE   = '/usr/sbin/apache2';
my $MODULES  = '/usr/lib/apache2/modules';
my $SUEXEC   = '/usr/lib/apache2/suexec';
my $NGINX    = '/usr/sbin/nginx';
my $FCGIWRAP = '/usr/sbin/fcgiwrap';

sub layouts { return qw(lighttpd apache-userdir apache-scriptalias apache-prefix nginx) }

sub start {
    my ( $class, $name, $bench ) = @_;
    $WHY = q{};
    my $self = bless { name => $name, bench => $bench, owner => $$ }, $class;
    if ( $name eq 'lighttpd' ) {
        @{$self}{qw(root docroot spool port)}
            = ( $bench->root, $bench->docroot, $bench->root . '/spool', $bench->port );
        @{$self}{qw(home_path cgi_dir cgi_path)}
            = ( '/', $bench->docroot . '/cgi-bin', '/cgi-bin/' );
        $self->{served}   = [ [ $bench->docroot, '/' ] ];
        $self->{sendmail} = $bench->sendmail;
        return $self;
    }
    if ( $name =~ /\Aapache/ ) {
        return _skip("$APACHE is not installed (apt-get install apache2)") if !-x $APACHE;
        return _skip('Apache runs its children as www-data only when started as root') if $> != 0;
        return _skip("no www-data user") if !getpwnam 'www-data';
    }
    if ( $name eq 'apache-userdir' && !-u $SUEXEC ) {
        return _skip("$SUEXEC is not setuid (apt-get install apache2-suexec-pristine)");
    }
    if ( $name eq 'nginx' ) {
        return _skip("$NGINX or $FCGIWRAP is not installed (apt-get install nginx fcgiwrap)")
            if !-x $NGINX || !-x $FCGIWRAP;
    }
    my $root = tempdir( "pqlayout-$name-XXXXXX", TMPDIR => 1, CLEANUP => 0 );
    chmod 0755, $root;
    $self->{root}  = $root;
    $self->{spool} = "$root/mail/spool";
    make_path( $self->{spool}, "$root/logs", "$root/run" );
    chmod 0777, $self->{spool};
    copy( PQBench::repo_dir() . '/t/bin/fake-sendmail', "$root/mail/sendmail" ) or croak "copy: $!";
    chmod 0755, "$root/mail/sendmail";
    $self->{sendmail} = "$root/mail/sendmail";
    $self->{port}     = PQBench::free_port();
    my $setup = {
        'apache-userdir'     => \&_apache_userdir,
        'apache-scriptalias' => \&_apache_scriptalias,
        'apache-prefix'      => \&_apache_prefix,
        'nginx'              => \&_nginx,
    }->{$name} or croak "unknown layout $name";
    $setup->($self) or return;
    push @RUNNING, $self;
    return $self;
}

sub _skip { $WHY = $_[0]; return }

sub home_url    { return "http://127.0.0.1:$_[0]{port}$_[0]{home_path}" }
sub page_url    { return $_[0]->home_url . 'pages/' }
sub page_dir    { return $_[0]{docroot} . '/pages' }
sub script_dir  { return "$_[0]{cgi_dir}/$_[1]" }
sub served_dirs { return @{ $_[0]{served} } }
sub mails       { return PQBench::read_spool( $_[0]{spool} ) }
sub clear_mails { unlink "$_[0]{spool}/mail.spool"; return }

sub error_log {
    my ($self) = @_;
    return $self->{bench}->error_log if $self->{name} eq 'lighttpd';
    return join q{}, map { PQBench::slurp($_) } grep {-f} glob "$self->{root}/logs/*";
}

# A page of the site (for a pasted snippet), owned by the site user.
sub write_page {
    my ( $self, $file, $html ) = @_;
    PQBench::write_file( $self->page_dir . "/$file", $html );
    $self->_give( $self->page_dir, $self->page_dir . "/$file" );
    return $self->page_url . $file;
}

sub install {
    my ( $self, $kind, $name, %opt ) = @_;
    my $bench   = $self->{bench};
    my $gen     = "$self->{root}/gen/$name";
    my $url_dir = "http://127.0.0.1:$self->{port}$self->{cgi_path}$name/";
    my %set     = (
        HomePageUrl  => $self->home_url,
        SendmailPath => $self->{sendmail},
        %{ $opt{set} || {} },
    );
    my @args = $bench->compile_args( $kind, $name, set => \%set, on => $opt{on} );
    s{\Q${\ $bench->base_url }\Ecgi-bin/\Q$name\E/}{$url_dir} for @args;
    $bench->compile( $gen, @args );
    my $dir = $self->script_dir($name);
    make_path($dir);
    copy( "$gen/$kind.cgi", "$dir/$kind.cgi" ) or croak "copy: $!";

    for my $extra ( grep { -f "$gen/$_" } "$kind.eula" ) {
        copy( "$gen/$extra", "$dir/$extra" ) or croak "copy: $!";
    }
    chmod 0755, $dir, "$dir/$kind.cgi";
    $self->{scripts}{$name}  = "$dir/$kind.cgi";
    $bench->{kind_of}{$name} = $kind;
    if ( $opt{settings} ) {
        my $text = PQBench::slurp("$dir/$kind.cgi");
        for my $var ( keys %{ $opt{settings} } ) {
            $text =~ s/^(my \$\Q$var\E = ).*?;/$1$opt{settings}{$var};/m
                or croak "no setting $var in $kind.cgi";
        }
        PQBench::write_file( "$dir/$kind.cgi", $text );
    }
    $self->_give( $self->{cgi_dir}, $dir, "$dir/$kind.cgi", map {"$dir/$_"} "$kind.eula" );
    return "$url_dir$kind.cgi";
}

# Without suEXEC Apache runs the scripts as its own user: the site's
# folders are that user's, as they are the account's on a host.
sub _run_as_www {
    my ( $self, $top ) = @_;
    ( $self->{uid}, $self->{gid} ) = ( getpwnam 'www-data' )[ 2, 3 ];
    require File::Find;
    File::Find::find( sub { chown $self->{uid}, $self->{gid}, $_ }, $top );
    return;
}

# Hands files to the site user (suEXEC runs only scripts of the user they
# belong to, in folders nobody else may write).
sub _give {
    my ( $self, @paths ) = @_;
    return if !defined $self->{uid};
    chown $self->{uid}, $self->{gid}, grep {-e} @paths;
    return;
}

# ---- the layouts ------------------------------------------------------------

sub _apache_common {
    my ( $self, $extra ) = @_;
    my $root = $self->{root};
    my @mods = qw(mpm_prefork authz_core authz_host alias cgi dir mime env);
    push @mods, @{ $self->{modules} || [] };
    my $load = join "\n", map {"LoadModule ${_}_module $MODULES/mod_$_.so"} @mods;
    my $conf = <<"CONF";
ServerRoot "$root"
ServerName 127.0.0.1
Listen 127.0.0.1:$self->{port}
PidFile "$root/run/apache.pid"
DefaultRuntimeDir "$root/run"
Mutex file:$root/run default
$load
User www-data
Group www-data
ErrorLog "$root/logs/error.log"
LogLevel warn
TypesConfig /etc/mime.types
DirectoryIndex index.html
StartServers 2
MaxRequestWorkers 16
Timeout 20
<Directory />
    AllowOverride None
    Require all denied
</Directory>
$extra
CONF
    PQBench::write_file( "$root/apache.conf", $conf );
    return $self->_launch( $APACHE, '-D', 'FOREGROUND', '-f', "$root/apache.conf" );
}

sub _apache_userdir {
    my ($self) = @_;
    my $root   = $self->{root};
    my $user   = 'pq' . lc( substr( unpack( 'H*', pack 'N', $$ ^ time ), 0, 6 ) );
    my $home   = "$root/home/$user";
    make_path("$home/public_html/cgi-bin");
    my $status = system 'useradd', '-M', '-d', $home, '-s', '/usr/sbin/nologin', '-K',
        'UID_MIN=2000',
        $user;
    return _skip("useradd $user failed") if $status;
    $self->{user} = $user;
    ( $self->{uid}, $self->{gid} ) = ( getpwnam $user )[ 2, 3 ];
    chown $self->{uid}, $self->{gid}, $home, "$home/public_html", "$home/public_html/cgi-bin";
    chmod 0755, $home, "$home/public_html", "$home/public_html/cgi-bin";
    make_path("$root/www");
    @{$self}{qw(docroot home_path cgi_dir cgi_path)}
        = ( "$home/public_html", "/~$user/", "$home/public_html/cgi-bin", "/~$user/cgi-bin/" );
    $self->{served}  = [ [ "$home/public_html", "/~$user/" ], [ "$root/www", '/' ] ];
    $self->{modules} = [qw(userdir suexec)];
    return $self->_apache_common(<<"CONF");
DocumentRoot "$root/www"
<Directory "$root/www">
    Require all granted
</Directory>
UserDir public_html
UserDir disabled root
<Directory "$root/home/*/public_html">
    AllowOverride All
    Options +ExecCGI
    AddHandler cgi-script .cgi
    Require all granted
</Directory>
CONF
}

sub _apache_scriptalias {
    my ($self) = @_;
    my $root = $self->{root};
    make_path( "$root/site/htdocs", "$root/site/cgi-bin" );
    @{$self}{qw(docroot home_path cgi_dir cgi_path)}
        = ( "$root/site/htdocs", '/', "$root/site/cgi-bin", '/cgi-bin/' );
    $self->{served} = [ [ "$root/site/htdocs", '/' ] ];
    $self->_run_as_www("$root/site");
    return $self->_apache_common(<<"CONF");
DocumentRoot "$root/site/htdocs"
<Directory "$root/site/htdocs">
    AllowOverride All
    Require all granted
</Directory>
ScriptAlias /cgi-bin/ "$root/site/cgi-bin/"
<Directory "$root/site/cgi-bin">
    Require all granted
</Directory>
CONF
}

sub _apache_prefix {
    my ($self) = @_;
    my $root = $self->{root};
    make_path( "$root/www", "$root/shop/public", "$root/shop/cgi-bin" );
    @{$self}{qw(docroot home_path cgi_dir cgi_path)}
        = ( "$root/shop/public", '/shop/', "$root/shop/cgi-bin", '/shop/cgi-bin/' );
    $self->{served} = [ [ "$root/shop/public", '/shop/' ], [ "$root/www", '/' ] ];
    $self->_run_as_www("$root/shop");
    return $self->_apache_common(<<"CONF");
DocumentRoot "$root/www"
<Directory "$root/www">
    Require all granted
</Directory>
ScriptAlias /shop/cgi-bin/ "$root/shop/cgi-bin/"
Alias /shop/ "$root/shop/public/"
<Directory "$root/shop">
    AllowOverride All
    Require all granted
</Directory>
CONF
}

sub _nginx {
    my ($self) = @_;
    my $root = $self->{root};
    make_path( "$root/site/public_html/cgi-bin", "$root/nginx" );
    @{$self}{qw(docroot home_path cgi_dir cgi_path)}
        = ( "$root/site/public_html", '/', "$root/site/public_html/cgi-bin", '/cgi-bin/' );
    $self->{served} = [ [ "$root/site/public_html", '/' ] ];
    my $socket = "$root/run/fcgiwrap.sock";
    $self->_launch( $FCGIWRAP, '-c', '4', '-s', "unix:$socket" ) or return;
    for ( 1 .. 100 ) { last if -S $socket; Time::HiRes::sleep(0.02) }
    return _skip('fcgiwrap did not open its socket') if !-S $socket;
    chmod 0666, $socket;
    my $user = $> == 0 ? 'user www-data;' : q{};
    PQBench::write_file( "$root/nginx.conf", <<"CONF" );
$user
daemon off;
master_process on;
worker_processes 1;
pid $root/run/nginx.pid;
error_log $root/logs/nginx-error.log warn;
events { worker_connections 64; }
http {
    access_log off;
    include /etc/nginx/mime.types;
    client_body_temp_path $root/nginx/body;
    proxy_temp_path $root/nginx/proxy;
    fastcgi_temp_path $root/nginx/fastcgi;
    uwsgi_temp_path $root/nginx/uwsgi;
    scgi_temp_path $root/nginx/scgi;
    server {
        listen 127.0.0.1:$self->{port};
        server_name 127.0.0.1;
        root $root/site/public_html;
        index index.html;
        location ~ ^(.+?\\.cgi)(/.*)?\$ {
            include /etc/nginx/fastcgi_params;
            fastcgi_split_path_info ^(.+?\\.cgi)(/.*)\$;
            fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
            fastcgi_param PATH_INFO \$fastcgi_path_info;
            fastcgi_pass unix:$socket;
        }
    }
}
CONF
    return $self->_launch( $NGINX, '-c', "$root/nginx.conf", '-p', "$root/nginx" );
}

# Starts a server in a session of its own and waits for its port (or, for
# a helper without one, just starts it).
sub _launch {
    my ( $self, @cmd ) = @_;
    my ( $pid,  $why ) = PQBench::launch(
        \@cmd,
        port   => $cmd[0] eq $FCGIWRAP ? undef : $self->{port},
        stdout => "$self->{root}/logs/stdout.log",
        stderr => "$self->{root}/logs/stderr.log"
    );
    return _skip( "$why: " . $self->error_log ) if !$pid;
    push @{ $self->{pids} }, $pid;
    return 1;
}

sub stop {
    my ($self) = @_;
    return if $self->{owner} != $$;
    for my $pid ( reverse @{ $self->{pids} || [] } ) {
        kill 'TERM', -$pid;
        kill 'TERM', $pid;
    }
    for my $pid ( @{ $self->{pids} || [] } ) {
        my $deadline = Time::HiRes::time() + 5;
        while ( waitpid( $pid, POSIX::WNOHANG() ) == 0 && Time::HiRes::time() < $deadline ) {
            Time::HiRes::sleep(0.02);
        }
        kill 'KILL', -$pid;
        waitpid $pid, 0;
    }
    $self->{pids} = [];
    if ( $self->{user} ) {
        system 'userdel', $self->{user};
        delete $self->{user};
    }
    remove_tree( $self->{root} ) if $self->{name} ne 'lighttpd' && !$ENV{PQ_KEEP_BENCH};
    return;
}

sub DESTROY { $_[0]->stop if $_[0]{name} ne 'lighttpd'; return }

END {
    $_->stop for grep { $_->{name} ne 'lighttpd' } @RUNNING;
}

1;

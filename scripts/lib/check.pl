# The owner's check page: what is wrong with the install, in rows of a
# table. The common rows (perl, data folder and whether the web serves it,
# the mail program) come from here; the kind adds its own, and other
# library code registers more with pq_check_register.
use strict;
use warnings;

our ( $HomePageUrl, $BannerPath );
my @PQ_CHECK_SOURCES;

# $code->(\%context) returns rows [level, what, text]; level is 'ok',
# 'problem' or 'note'. The context is what pq_check_page was given.
sub pq_check_register {
    my ($code) = @_;
    push @PQ_CHECK_SOURCES, $code;
    return;
}

sub pq_check_perl_row {
    my $version = sprintf '%vd', $^V;
    return $] >= 5.010
        ? [ 'ok', 'Perl', "Perl $version runs the script." ]
        : [ 'problem', 'Perl', "Perl $version is older than the script needs (5.10)." ];
}

sub pq_check_mail_row {
    my ($sendmail) = @_;
    if ( $sendmail ne q{} ) {
        return -f $sendmail && -x _
            ? [ 'ok', 'Mail', "The mail program $sendmail is there and may be run." ]
            : [
            'problem',
            'Mail',
            "The mail program $sendmail (Path to sendmail in Perl-qorver) is not a program "
                . 'this script can run, so no mail can be sent. Ask your host for the right path '
                . 'and make the script again.'
            ];
    }
    return
        eval { require Mail::Sendmail; 1 }
        ? [ 'ok', 'Mail', 'The Perl module Mail::Sendmail is there to send mail.' ]
        : [
        'problem',
        'Mail',
        'No path to sendmail was given and the Perl module Mail::Sendmail is not installed, '
            . 'so no mail can be sent. Give the path to sendmail in Perl-qorver, '
            . 'or ask your host to install the module.'
        ];
}

# The web path of a file in a folder the server hands out, or undef.
sub pq_check_url_of {
    my ($path) = @_;
    my ( $root, $rel ) = pq_web_root_of($path) or return;
    my $url = "$root->[1]/$rel";
    return $url =~ m{\A/[A-Za-z0-9._~/-]+\z} ? $url : undef;
}

# Asks this server for a file of the data folder. Returns 'outside' (no
# folder the web serves holds it), 'served', 'refused' or 'untested: <why>'.
# The request goes to the address the server itself reports (never to a
# host a visitor names).
sub pq_check_fetch_probe {
    my ($dir) = @_;

    # A name of its own each time: a server's cache of file lookups may
    # still know an earlier probe.
    my $name = 'check-probe-' . unpack( 'H*', pq_random_bytes(8) ) . '.txt';
    my $rel  = pq_check_url_of("$dir/$name");
    return 'outside' if !defined $rel;
    my $secret = unpack 'H*', pq_random_bytes(16);
    pq_replace_file( "$dir/$name", "$secret\n" );
    my ( $answer, $why ) = pq_check_ask_server($rel);
    unlink "$dir/$name";
    return "untested: $why" if !defined $answer;
    my ($status) = $answer =~ m{\AHTTP/1\.[01] ([0-9]{3})};
    return 'served' if defined $status && $status eq '200' && index( $answer, $secret ) >= 0;
    return 'refused';
}

# GET $path (a path on this site, or an address whose host is the one
# this request came to) from this server: the answer's bytes, or (undef,
# why). The request goes to the address the server itself reports, never
# to another host.
sub pq_check_ask_server {
    my ($path) = @_;
    my $addr   = $ENV{SERVER_ADDR};
    my ($port) = ( defined $ENV{SERVER_PORT} ? $ENV{SERVER_PORT} : q{} ) =~ /\A([0-9]{1,5})\z/;
    return ( undef, 'the server did not say its address' ) if !defined $addr || !defined $port;
    $addr = "[$addr]" if $addr =~ /:/ && $addr !~ /\A\[/;
    ($addr) = $addr =~ /\A([0-9A-Za-z.:\[\]]+)\z/
        or return ( undef, 'the server gave an odd address' );
    my ($host)
        = ( defined $ENV{HTTP_HOST} ? $ENV{HTTP_HOST} : q{} )
        =~ /\A([A-Za-z0-9.-]+(?::[0-9]{1,5})?)\z/;
    $host = $addr if !defined $host;
    my $https = defined $ENV{HTTPS} && $ENV{HTTPS} =~ /\A(?:on|1)\z/i;

    if ( $path =~ m{\A(https?)://([^/?#]+)(.*)\z}is ) {
        my ( $scheme, $to, $rest ) = ( lc $1, $2, $3 );
        return ( undef, 'the address is on another server than this request' )
            if lc $to ne lc $host || ( $scheme eq 'https' ) != ( $https ? 1 : 0 );
        $path = $rest eq q{} ? q{/} : $rest;
    }
    $path =~ s/#.*//s;
    ($path) = $path =~ m{\A(/[\x21-\x7e]*)\z}
        or return ( undef, 'the address is not a plain path' );
    return pq_check_http_get( $addr, $port, $host, $path, $https );
}

# One GET on a connection of its own, with a deadline; the answer's bytes,
# or (undef, why).
sub pq_check_http_get {
    my ( $addr, $port, $host, $path, $https ) = @_;
    ( my $peer = $addr ) =~ s/\A\[(.*)\]\z/$1/;
    my $sock;
    if ($https) {
        return ( undef, 'the Perl module IO::Socket::SSL is not installed' )
            if !eval { require IO::Socket::SSL; 1 };
        ( my $name = $host ) =~ s/:[0-9]+\z//;
        $sock = IO::Socket::SSL->new(
            PeerAddr        => $peer,
            PeerPort        => $port,
            Timeout         => 5,
            SSL_hostname    => $name,
            SSL_verify_mode => 0
        );
    }
    else {
        # IO::Socket::IP (IPv6 too) is standard from Perl 5.20; older ones
        # have IO::Socket::INET.
        my $class
            = eval { require IO::Socket::IP; 1 }
            ? 'IO::Socket::IP'
            : do { require IO::Socket::INET; 'IO::Socket::INET' };
        $sock = $class->new( PeerAddr => $peer, PeerPort => $port, Timeout => 5 );
    }
    return ( undef, 'no connection to the server' ) if !$sock;
    print {$sock} "GET $path HTTP/1.0\r\nHost: $host\r\nConnection: close\r\n\r\n";
    my $answer   = q{};
    my $deadline = time + 5;
    my $bits     = q{};
    vec( $bits, fileno $sock, 1 ) = 1;
    while ( time <= $deadline && length $answer < 65_536 ) {
        my $ready = $bits;
        last if !select $ready, undef, undef, $deadline - time + 1;
        my $got = sysread $sock, $answer, 8192, length $answer;
        last if !$got;
    }
    close $sock;
    return $answer;
}

# Where the data folder lies inside a folder the web serves, asks the
# server at most once a day for a file in it and in each folder below it,
# and mails the owner (the addresses pq_recipients found, through
# $sendmail) the first time any is handed out. "$dir/web-probe.txt" keeps
# "<time of the test>\t<1 once mailed>".
sub pq_check_watch_data {
    my ( $dir, $sendmail ) = @_;
    return if !defined pq_check_url_of("$dir/web-probe.txt");
    my $file = "$dir/web-probe.txt";
    my ( $when, $mailed ) = pq_read_file($file) =~ /\A([0-9]+)\t([01])\n\z/;
    return if defined $when && time - $when < 86_400;
    $mailed ||= 0;
    my @folders = ($dir);

    if ( opendir my $dh, $dir ) {
        push @folders,
            map {"$dir/$_"} sort grep { !/\A\./ && -d "$dir/$_" && !-l "$dir/$_" } readdir $dh;
        closedir $dh;
    }
    my @served = map { pq_data_place($_) }
        grep { pq_check_fetch_probe($_) eq 'served' }
        @folders[ 0 .. ( $#folders < 10 ? $#folders : 10 ) ];
    my @to = defined &pq_recipients_found ? map { @{$_} } pq_recipients_found() : ();
    if ( @served && !$mailed && defined $sendmail && @to && defined &pq_send_mail ) {
        my ($script) = pq_script_file() =~ m{([^/]+)\z};
        $mailed = eval {
            pq_send_mail(
                sendmail => $sendmail,
                from     => $to[0],
                to       => \@to,
                subject  => "$script: its data can be downloaded",
                body     => "The web server hands out the files of the data folder of $script "
                    . 'to anyone who asks for them: '
                    . join( ', ', @served ) . ".\n\n"
                    . "The script's check page tells how to move the folder out of the web "
                    . "site. This mail is sent once.\n"
            );
            1;
        } ? 1 : 0;
        pq_log('the data folder is served by the web server; the owner could not be mailed')
            if !$mailed;
    }
    eval {
        pq_with_lock( $file, sub { pq_replace_file( $file, time . "\t$mailed\n" ) } );
        1;
    };
    return;
}

sub pq_check_data_rows {
    my ($dir) = @_;
    my $info  = pq_data_dir_info();
    my $place = pq_data_place($dir);
    my @rows;
    my $probe = pq_check_fetch_probe($dir);
    if ( $probe eq 'outside' ) {
        push @rows,
            [
            'ok',
            'Data folder',
            "The data folder is $place, outside the web site's folder, so the web server does "
                . 'not serve its files.'
            ];
    }
    elsif ( $probe eq 'served' ) {
        push @rows,
            [
            'problem',
            'Data folder',
            "The data folder $place is inside the web site, and this server hands out its files "
                . 'to anyone who asks (the check fetched one). Move the folder out of the web site '
                . 'as the read-me explains.'
            ];
    }
    elsif ( $probe eq 'refused' ) {
        push @rows,
            [
            'ok',
            'Data folder',
            "The data folder $place is inside the web site, but the server refused a request "
                . 'for one of its files.'
            ];
    }
    else {
        push @rows,
            [
            'note',
            'Data folder',
            "The data folder $place is inside the web site; whether the server hands out its "
                . 'files could not be tested ('
                . substr( $probe, 10 ) . ').'
            ];
    }
    my $how = $info->{how} || q{};
    if ( $how eq 'kept' && defined $info->{outside} ) {
        push @rows,
            [
            'note',
            'Data folder',
            'The script uses the data folder '
                . $place
                . ', which an earlier version made and '
                . 'which holds data. To move it out of the web site, move its files by FTP into '
                . pq_data_place( $info->{outside} )
                . ' (make the folders as needed, then delete the old folder).'
            ];
    }
    elsif ( $how eq 'fallback' ) {
        push @rows,
            [
            'note',
            'Data folder',
            'No folder outside the web site could be made'
                . (
                defined $info->{outside} ? ' (' . pq_data_place( $info->{outside} ) . ')' : q{}
                )
                . ', so the script keeps its data beside itself, in a folder whose name ends in '
                . '32 random characters that nobody can guess. '
                . (
                defined $info->{outside}
                ? 'Make that folder by FTP, writable by the script, and move the files into it.'
                : 'Give the data folder a place outside the web site in the settings.'
                )
            ];
    }
    for my $other ( @{ $info->{others} || [] } ) {
        push @rows,
            [
            'problem',
            'Data folder',
            'Another folder, '
                . pq_data_place($other)
                . ', also holds data of this script (left by an earlier version, or made where '
                . 'the server told the script another place). The script uses '
                . $place
                . ' and does not read the other one. Move what you need from it into '
                . $place
                . ' by FTP, then delete it.'
            ];
    }
    my $mode = ( stat $dir )[2];
    push @rows,
        [
        'problem',
        'Data folder',
        sprintf 'Others on the server may look into the data folder (permissions %o). '
            . 'Give it the permissions 700.',
        $mode & oct 777
        ]
        if defined $mode && $mode & oct 77;
    if ( opendir my $dh, $dir ) {
        my @open = grep { !/\A\.{1,2}\z/ && -f "$dir/$_" && ( ( stat _ )[2] & oct 77 ) }
            grep { $_ ne '.htaccess' && $_ ne 'index.html' } readdir $dh;
        closedir $dh;
        push @rows,
            [
            'note',
            'Data folder',
            'These files may be read by others on the server: '
                . join( q{, }, sort @open )
                . '. Give them the permissions 600.'
            ]
            if @open;
    }
    return @rows;
}

# The web address of this request, as (scheme, host, port, path), or ()
# when the server did not say it plainly.
sub pq_check_request_url {
    my ($host)
        = ( defined $ENV{HTTP_HOST} ? $ENV{HTTP_HOST} : q{} )
        =~ /\A([A-Za-z0-9.-]+(?::[0-9]{1,5})?|\[[0-9A-Fa-f:.]+\](?::[0-9]{1,5})?)\z/;
    my ($path) = ( defined $ENV{SCRIPT_NAME} ? $ENV{SCRIPT_NAME} : q{} ) =~ m{\A(/[\x21-\x7e]*)\z};
    return if !defined $host || !defined $path;
    my $scheme = defined $ENV{HTTPS} && $ENV{HTTPS} =~ /\A(?:on|1)\z/i ? 'https' : 'http';
    return ( $scheme, pq_check_host_port( $scheme, $host ), $path );
}

# "Name.Example:80" of an http address as ('name.example', 80).
sub pq_check_host_port {
    my ( $scheme, $authority ) = @_;
    my ( $name,   $port )      = $authority =~ /\A(\[[^\]]*\]|[^:]*)(?::([0-9]*))?\z/;
    $name = q{}                           if !defined $name;
    $port = $scheme eq 'https' ? 443 : 80 if !defined $port || $port eq q{};
    return ( lc $name, $port + 0 );
}

# The first problem of a web address the script holds, as the end of a
# sentence about it, or undef when it is a full http(s) address. With
# path_ok a path on the site (an image's) is fine too.
sub pq_check_url_problem {
    my ( $url, %opt ) = @_;
    return 'holds a space, a quote or another character no web address may hold, so the '
        . 'script does not use it'
        if $url =~ /[\s<>"'\\\p{Cc}\p{Cf}\p{Z}]/;
    if ( $url =~ m{\A([A-Za-z][A-Za-z0-9+.-]*):(.*)\z}s ) {
        my ( $scheme, $rest ) = ( lc $1, $2 );
        return 'is not an http:// or https:// address' if $scheme ne 'http' && $scheme ne 'https';
        my ($authority) = $rest =~ m{\A//([^/?#]*)} or return "has no // after $scheme:";
        return "has no host after $scheme://" if $authority eq q{};
        return "has \"$authority\" where its host name should be"
            if $authority !~ /\A(?:[A-Za-z0-9][A-Za-z0-9.-]*|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?\z/;
        return;
    }
    return if $opt{path_ok} && $url !~ m{\A//} && $url !~ m{\A[^/?#]*\.[A-Za-z]+/};
    return 'has no http:// or https:// and no host, so pages, mails and search engines cannot '
        . 'use it as it is; give the whole address, like https://www.example.com/...';
}

# Rows for the web addresses a script holds: the home page and the banner
# always; self => [what, URL], the script's own address, also against where
# this request was served (http against https only as a note: a proxy may
# pass https on as http); urls => [[what, URL], ...] the kind's others (an
# empty one is left out).
sub pq_check_url_rows {
    my (%arg) = @_;
    my @urls = ( [ 'Homepage URL', $HomePageUrl ], @{ $arg{urls} || [] } );
    push @urls, [ 'Banner/Logo', $BannerPath, path_ok => 1 ];
    my @rows;
    for my $entry ( $arg{self} ? [ @{ $arg{self} }, self => 1 ] : (), @urls ) {
        my ( $what, $url, %opt ) = @{$entry};
        next if !defined $url || $url eq q{};
        my $problem = pq_check_url_problem( $url, %opt );
        if ( defined $problem ) {
            push @rows, [ 'problem', $what, "\"$url\" $problem." ];
            next;
        }
        push @rows, $opt{self}
            ? pq_check_self_row( $what, $url )
            : [ 'ok', $what, "$url is a whole web address." ];
    }
    return @rows;
}

# The script's own address (a whole http(s) one) against this request's.
sub pq_check_self_row {
    my ( $what, $url ) = @_;
    my ( $scheme, $authority, $path ) = $url =~ m{\A([A-Za-z]+)://([^/?#]+)([^?#]*)};
    $scheme = lc $scheme;
    my ( $name, $port ) = pq_check_host_port( $scheme, $authority );
    $path = q{/} if $path eq q{};
    $path =~ s/%([0-9A-Fa-f]{2})/chr hex $1/ge;
    my ( $r_scheme, $r_name, $r_port, $r_path ) = pq_check_request_url();
    return [
        'note', $what,
        "$url could not be compared with this request's address (the server did not say it)."
        ]
        if !defined $r_scheme;
    my $here
        = "$r_scheme://$r_name"
        . ( $r_port == ( $r_scheme eq 'https' ? 443 : 80 ) ? q{} : ":$r_port" )
        . $r_path;
    my $fix = " Forms and mailed links lead to $url: give the address where the script is in "
        . 'Perl-qorver, make the script again and upload it.';

    if ( $name ne $r_name ) {
        ( my $bare   = $name )   =~ s/\Awww\.//;
        ( my $r_bare = $r_name ) =~ s/\Awww\.//;
        return $bare eq $r_bare
            ? [
            'note', $what,
            "$url names $name, but this page was asked for at $r_name. That is fine when both "
                . "names reach the site: visitors will be sent to $name."
            ]
            : [ 'problem', $what, "$url is on $name, but the script is served at $here.$fix" ];
    }
    return [ 'problem', $what, "$url is not where the script is served: that is $here.$fix" ]
        if $path ne $r_path || ( $scheme eq $r_scheme && $port != $r_port );
    if ( $scheme eq 'https' && $r_scheme eq 'http' ) {
        return [ 'note', $what,
            "$url says https://, but this page came over http://. That is right when the host's "
                . 'proxy takes the https requests and passes them on as http; otherwise give the '
                . 'address visitors use.' ];
    }
    if ( $scheme ne $r_scheme ) {
        return [ 'note', $what,
            "$url says http://, but this page came over https://: forms will send what visitors "
                . 'type unencrypted. Give the https:// address if the site has one.' ];
    }
    return [ 'ok', $what, "$url is where the script is served." ];
}

# The brake on wrong one-time codes of the check page (lib/logins.pl).
sub pq_check_code_brake {
    my ($dir) = @_;
    return (
        dir        => $dir,
        scope      => 'check',
        max_client => 5,
        max_all    => 50,
        window     => 3600,
        message    => 'Too many wrong codes. Please wait an hour and try again.'
    );
}

# Whether the owner asks: an open admin session, or the one-time code
# posted from the verdict page (used up when it is right). Returns (1) or
# (0, the note or refusal for the verdict page, its status).
sub pq_check_owner {
    my (%ctx) = @_;
    return 1 if $ctx{session};
    return 0 if pq_method() ne 'POST';
    my %brake   = pq_check_code_brake( $ctx{dir} );
    my $refusal = pq_login_check(%brake);
    return ( 0, $refusal, 429 ) if $refusal;
    my $typed = $ctx{fields} ? $ctx{fields}{code} : undef;
    if ( pq_owner_code_matches( $ctx{dir}, 'check-code', $typed ) ) {
        pq_owner_code_spend( $ctx{dir}, 'check-code' );
        return 1;
    }
    pq_login_failed(%brake);
    pq_log('check page: wrong one-time code');
    return (
        0,
        'That code is not right. Copy it again from the file whose name starts with '
            . 'check-code- in the data folder.',
        403
    );
}

# What a stranger sees: the verdict alone, and how the owner sees more.
sub pq_check_verdict_html {
    my ( $ctx, $problems, $note ) = @_;
    pq_owner_code( $ctx->{dir}, 'check-code' );
    my $notes
        = !defined $note ? q{}
        : ref $note      ? $note->{html}
        :                  pq_notes_html($note);
    return
          $notes
        . '<p><strong>'
        . ( $problems ? "Something needs the owner's attention." : 'All is well.' )
        . "</strong></p>\n"
        . "<p>The details are for the site's owner. "
        . (
        defined $ctx->{admin_url}
        ? 'Log in to the <a href="'
            . pq_html( $ctx->{admin_url} )
            . '">admin area</a> and open this page again, or type '
        : 'Type '
        )
        . 'the one-time code from the file whose name starts with <code>check-code-</code> in '
        . "the script's data folder (the read-me tells where that is). Each code works once.</p>\n"
        . "<form method=\"post\" accept-charset=\"UTF-8\">\n"
        . pq_hidden_html( 'check', '1' )
        . pq_field_html(
        'One-time code', 'text', 'code', undef,
        required     => 1,
        maxlength    => 40,
        autocomplete => 'off'
        )
        . "<button type=\"submit\">Show the details</button>\n</form>\n"
        . '<p>Locked out by the limit on wrong passwords or codes? Delete the file '
        . "<code>login-failures.txt</code> in the data folder by FTP: that lifts it at once.</p>\n";
}

# The owner's check page. Arguments: dir (the data folder), title,
# sendmail (the mail path; undef for a kind that sends no mail), rows
# (the kind's own rows), fields (the request's), session (the open admin
# session of a kind with an admin area, or undef), admin_url (that kind's
# admin page), self and urls (the web addresses the script holds, for
# pq_check_url_rows). A stranger sees only whether all is well; the
# details need the owner (pq_check_owner). Limited to a few requests per
# client and hour, since each one makes a request of its own to the
# server.
sub pq_check_page {
    my (%ctx) = @_;
    pq_enforce_limits(
        $ctx{dir},
        {   name    => 'check',
            id      => pq_client_net(),
            max     => 20,
            window  => 3600,
            message => 'The check page was asked for many times. Please try again in an hour.'
        }
    );
    my ( $owner, $note, $status ) = pq_check_owner(%ctx);
    pq_check_watch_data( $ctx{dir}, $ctx{sendmail} );
    my @rows = ( pq_check_perl_row(), pq_check_data_rows( $ctx{dir} ) );
    push @rows, pq_check_mail_row( $ctx{sendmail} ) if defined $ctx{sendmail};
    push @rows, @{ $ctx{rows} || [] };
    push @rows, pq_check_url_rows( self => $ctx{self}, urls => $ctx{urls} );
    push @rows, $_->( \%ctx ) for @PQ_CHECK_SOURCES;
    my $problems = grep { $_->[0] eq 'problem' } @rows;

    if ( !$owner ) {
        pq_respond(
            $status || 200,
            pq_page(
                title => $ctx{title},
                body  => pq_check_verdict_html( \%ctx, $problems, $note )
            ),
            'X-Robots-Tag' => 'noindex',
            'X-Perl-Qorver-Check' => $problems ? 'attention' : 'ok',
            ref $note ? %{ $note->{headers} } : ()
        );
        return;
    }
    my %word = ( ok => 'OK', problem => 'Problem', note => 'Note' );
    my $body = '<p>'
        . (
        $problems
        ? ( $problems == 1 ? 'One thing needs' : "$problems things need" ) . ' your attention.'
        : 'Nothing is wrong that the script can see.'
        ) . "</p>\n<ul class=\"pq-check\">\n";

    # What needs doing first, then what to know, then what is fine.
    my %rank = ( problem => 0, note => 1, ok => 2 );
    for my $row ( sort { ( $rank{ $a->[0] } // 1 ) <=> ( $rank{ $b->[0] } // 1 ) } @rows ) {
        my ( $level, $what, $text ) = @{$row};
        $body
            .= "<li class=\"pq-check-$level\"><strong>"
            . pq_html( ( $word{$level} || $level ) . " \x{2014} $what:" )
            . '</strong> '
            . pq_html($text)
            . "</li>\n";
    }
    $body .= "</ul>\n";
    $body .= "<p>That one-time code is used up; the file holds a new one for next time.</p>\n"
        if !$ctx{session};
    pq_respond(
        200, pq_page( title => $ctx{title}, body => $body ),
        'X-Robots-Tag'        => 'noindex',
        'X-Perl-Qorver-Check' => $problems ? 'attention' : 'ok'
    );
    return;
}

# The script's data folder and the two safe ways to change a file in it:
# rewriting through a lock file, a temporary file and a rename, and
# appending under an exclusive lock.
use strict;
use warnings;
use Fcntl qw(LOCK_SH LOCK_EX O_RDWR O_CREAT O_WRONLY O_APPEND O_EXCL SEEK_SET);

my %PQ_DATA_INFO;

# The absolute path of the running script: this file itself (the library
# is part of the script), made absolute once, before anything may change
# the working folder. The server's SCRIPT_FILENAME is not asked: a script
# started by another one inherits the caller's.
my $PQ_SCRIPT_FILE;

sub pq_script_file {
    return $PQ_SCRIPT_FILE if defined $PQ_SCRIPT_FILE;
    my $file = __FILE__;
    if ( $file !~ m{\A/} ) {
        require Cwd;
        my ( $dir, $name ) = $file =~ m{\A(?:(.*)/)?([^/]*)\z}s;
        my $abs = pq_clean_path( Cwd::abs_path( defined $dir && $dir ne q{} ? $dir : q{.} ) );
        $file = "$abs/$name" if defined $abs;
    }
    return $PQ_SCRIPT_FILE = $file;
}
pq_script_file();

# A path from the server's environment or the file system, untainted for
# perl -T once it passes the checks: absolute, no control characters, no
# "." or ".." part. Undef for anything else.
sub pq_clean_path {
    my ($path) = @_;
    return if !defined $path;
    my ($clean) = $path =~ m{\A(/[^\x00-\x1f\x7f]*)\z} or return;
    return if grep { $_ eq q{.} || $_ eq q{..} } split m{/}, $clean;
    return $clean;
}

sub pq_script_dir {
    my ($dir) = pq_script_file() =~ m{\A(.*)/[^/]*\z};
    return defined $dir && $dir ne q{} ? $dir : q{/};
}

# The folders the web server hands out as files, as pairs [folder, the
# web path it answers under]: the document root, and the folder the
# script's own address maps to when that is another one (a home page at
# /~you/ served from /home/you/public_html). A script folder that only
# runs scripts (ScriptAlias /cgi-bin/) maps at the top, and is left out.
sub pq_web_roots {
    my @roots;
    my $root = pq_clean_path( $ENV{DOCUMENT_ROOT} );
    $root = q{} if !defined $root;
    $root =~ s{/+\z}{};
    push @roots, [ $root, q{} ] if $root =~ m{\A/.};
    my $name = $ENV{SCRIPT_NAME};
    if ( defined $name && $name =~ m{\A/} ) {
        my @file = split m{/}, pq_script_file(), -1;
        my @url  = split m{/}, $name, -1;
        while ( @file > 1 && @url > 1 && $file[-1] eq $url[-1] ) {
            pop @file;
            pop @url;
        }
        my ( $base, $path ) = ( join( q{/}, @file ), join( q{/}, @url ) );
        push @roots, [ $base, $path ]
            if $path ne q{} && $base =~ m{\A/.} && !grep { $_->[0] eq $base } @roots;
    }
    return @roots;
}

# The web folder (of pq_web_roots) that holds $path, and $path below it:
# ([folder, web path], rest), or () when the web serves no folder above it.
sub pq_web_root_of {
    my ($path) = @_;
    for my $root ( pq_web_roots() ) {
        my $base = $root->[0];
        return ( $root, q{} ) if $path eq $base;
        return ( $root, substr $path, length($base) + 1 ) if index( $path, "$base/" ) == 0;
        require Cwd;
        my ( $real_base, $real_path ) = map { scalar pq_clean_path( Cwd::abs_path($_) ) } $base,
            $path;
        next if !defined $real_base || !defined $real_path;
        return ( $root, q{} ) if $real_path eq $real_base;
        return ( $root, substr $real_path, length($real_base) + 1 )
            if index( $real_path, "$real_base/" ) == 0;
    }
    return;
}

# The names web folders usually have: a script below one of them is on the
# web site, and its data goes next to that folder instead.
my %PQ_WEB_FOLDER_NAMES
    = map { $_ => 1 } qw(public_html htdocs html httpdocs httpsdocs www wwwroot web public webroot);

# The automatic data folder outside the web site, for the script in $dir:
# (base, rest) for "<base>/perl-qorver-data/<rest>/<kind>-data", found
# from the script's own place on the disk alone, so a web request under any
# server, a run from the command line and a hand-off from another script
# all reach the same one. The base is the folder above the nearest folder
# named like a web site (public_html, htdocs, ...); else the home folder of
# the script's owner when the script lies below it; else the folder above
# the nearest cgi-bin. () when none applies.
sub pq_data_base {
    my ($dir) = @_;
    my @parts = grep { $_ ne q{} } split m{/}, $dir;
    return if grep { $_ eq q{.} || $_ eq q{..} } @parts;
    for my $i ( reverse 0 .. $#parts ) {
        next if !$PQ_WEB_FOLDER_NAMES{ $parts[$i] } || $i == 0;
        return ( '/' . join( q{/}, @parts[ 0 .. $i - 1 ] ), join q{/}, @parts[ $i .. $#parts ] );
    }
    my $owner = ( stat pq_script_file() )[4];
    my $home  = defined $owner ? ( getpwuid $owner )[7] : undef;
    if ( defined $home && $home =~ m{\A/.} ) {
        $home =~ s{/+\z}{};
        require Cwd;
        my $real = pq_clean_path( Cwd::abs_path($home) );
        for my $base ( grep { defined && $_ ne q{/} } $home, $real ) {
            return ( $base, substr $dir, length($base) + 1 ) if index( $dir, "$base/" ) == 0;
        }
    }
    for my $i ( reverse 1 .. $#parts ) {
        next if $parts[$i] ne 'cgi-bin';
        return ( '/' . join( q{/}, @parts[ 0 .. $i - 1 ] ), join q{/}, @parts[ $i .. $#parts ] );
    }
    return;
}

# Where a kind's data folder may be when the settings leave it to the
# script: (outside, [older places]). "outside" is the folder of
# pq_data_base, or undef. The older places are where earlier versions put
# it: "<parent>/perl-qorver-data/<folder>/<rest>/<kind>-data" for each
# folder above the script, and "<kind>-data" beside the script.
sub pq_data_dir_choices {
    my ($kind) = @_;
    my $script_dir = pq_script_dir();
    my ( $base, $rest ) = pq_data_base($script_dir);
    my $outside = defined $base ? "$base/perl-qorver-data/$rest/$kind-data" : undef;
    my @older;
    my @parts = grep { $_ ne q{} } split m{/}, $script_dir;
    for my $i ( reverse 1 .. $#parts ) {
        my $place
            = '/'
            . join( q{/}, @parts[ 0 .. $i - 1 ], 'perl-qorver-data', @parts[ $i .. $#parts ] )
            . "/$kind-data";
        push @older, $place if !defined $outside || $place ne $outside;
    }
    push @older, "$script_dir/$kind-data";
    return ( $outside, \@older );
}

# The folder beside the script used where no folder outside the web site
# can be made: "<kind>-data-<32 hex digits>", 128 random bits that nobody
# can guess; the script finds it again by looking into its own folder.
sub pq_hidden_data_dir {
    my ( $kind, $make ) = @_;
    my $script_dir = pq_script_dir();
    if ( opendir my $dh, $script_dir ) {
        my ($found) = sort grep { -d "$script_dir/$_" }
            map { /\A(\Q$kind\E-data-[0-9a-f]{32})\z/ ? $1 : () } readdir $dh;
        closedir $dh;
        return "$script_dir/$found" if defined $found;
    }
    return if !$make;
    return "$script_dir/$kind-data-" . unpack 'H*', pq_random_bytes(16);
}

sub pq_folder_has_files {
    my ($dir) = @_;
    opendir my $dh, $dir or return 0;
    my $found = grep { !/\A\.{1,2}\z/ && $_ ne '.htaccess' && $_ ne 'index.html' } readdir $dh;
    closedir $dh;
    return $found ? 1 : 0;
}

# On servers that read .htaccess this keeps a folder private even while it
# sits inside the web root; the empty index page stops a listing of its
# files on those that do not. A folder whose index page is the owner's
# ($no_index: the members' pages) gets the .htaccess alone. Files already
# there are left alone.
sub pq_guard_folder {
    my ( $dir, $no_index ) = @_;
    for my $guard (
        [ '.htaccess',  "Require all denied\nDeny from all\n" ],
        [ 'index.html', "<!DOCTYPE html>\n<title>Nothing here</title>\n" ]
        )
    {
        next if -e "$dir/$guard->[0]" || ( $no_index && $guard->[0] eq 'index.html' );
        if ( open my $fh, '>', "$dir/$guard->[0]" ) {
            print {$fh} $guard->[1];
            close $fh;
        }
    }
    return;
}

# mkdir -p with owner-only folders, each one made guarded as above; true
# when $dir exists afterwards.
sub pq_make_folders {
    my ( $dir, $no_index ) = @_;
    return 1 if -d $dir;
    my ($parent) = $dir =~ m{\A(.*)/[^/]+\z};
    return 0 if !defined $parent || $parent eq q{} || !pq_make_folders($parent);
    my $made  = mkdir $dir, 0700;
    my $error = $!;
    pq_guard_folder( $dir, $no_index ) if $made;
    $! = $error;
    return $made || -d $dir;
}

# The data folder: $setting when it is not '', else the automatic choice
# for $kind (see pq_data_dir_choices): the folder outside the web site
# when it exists; else a folder an earlier version left that holds data
# (kept where it is, so that nothing is left behind or moved unasked);
# else the folder outside, made now; else, where no folder outside can be
# made, the hidden folder beside the script (pq_hidden_data_dir). Made on
# first use (0700, guarded as pq_guard_folder says), checked to be
# writable, and returned. pq_data_dir_info() tells how it was chosen and
# which other folders hold data of this script.
sub pq_data_dir {
    my ( $setting, $kind ) = @_;
    umask 077;
    my $dir;
    if ( defined $setting && $setting ne q{} ) {
        $dir          = $setting;
        %PQ_DATA_INFO = ( how => 'setting' );
    }
    else {
        my ( $outside, $older ) = pq_data_dir_choices($kind);
        my $hidden = pq_hidden_data_dir($kind);
        my @found  = grep { defined && -d && pq_folder_has_files($_) } $outside, @{$older}, $hidden;
        if ( defined $outside && -d $outside ) {
            ( $dir, %PQ_DATA_INFO ) = ( $outside, how => 'outside' );
        }
        elsif (@found) {
            $dir          = $found[0];
            %PQ_DATA_INFO = ( how => defined $hidden && $dir eq $hidden ? 'fallback' : 'kept' );
        }
        elsif ( defined $outside && ( -e $outside || pq_make_folders($outside) ) ) {

            # Something in the way of the folder is an error to report, not
            # a reason to put the data where the web may reach it.
            ( $dir, %PQ_DATA_INFO ) = ( $outside, how => 'outside' );
        }
        else {
            ( $dir, %PQ_DATA_INFO )
                = ( $hidden || pq_hidden_data_dir( $kind, 1 ), how => 'fallback' );
        }
        $PQ_DATA_INFO{outside} = $outside;
        $PQ_DATA_INFO{others}  = [ grep { $_ ne $dir } @found ];
    }
    $PQ_DATA_INFO{dir} = $dir;
    if ( !-d $dir ) {
        my $made  = mkdir $dir, 0700;
        my $error = $!;
        pq_fail(
            500,
            'The script could not create its data folder. ' . 'Please tell the site owner.',
            "mkdir $dir: $error"
        ) if !$made && !-d $dir;
        pq_guard_folder($dir);
    }

    # A folder from before, kept where it was, gets the guards it was made
    # without.
    pq_guard_folder($dir) if $PQ_DATA_INFO{how} ne 'setting' && !-e "$dir/index.html";
    pq_fail(
        500,
        'The script cannot write to its data folder. Please tell the site owner.',
        "$dir is not writable"
    ) if !-w $dir;
    return $dir;
}

# How pq_data_dir chose the folder: { dir, how => 'setting' | 'outside' |
# 'kept' (a folder an earlier version made, holding data) | 'fallback'
# (the hidden folder beside the script), outside => the automatic folder
# outside or undef, others => [other folders holding this script's data] }.
sub pq_data_dir_info {
    return {%PQ_DATA_INFO};
}

# A folder as the owner finds it by FTP: the part after the folder that
# holds the data folders (usually the home folder), else the part after the
# folder above the document root, else the whole path. The random part of
# a hidden folder's name is left out: only the owner, by FTP, sees it.
sub pq_data_place {
    my ($dir) = @_;
    $dir =~ s{(-data-)[0-9a-f]{32}(?=/|\z)}{$1\x{2026}}g;
    my ($base) = pq_data_base( pq_script_dir() );
    return substr( $dir, length($base) + 1 ) if defined $base && index( $dir, "$base/" ) == 0;
    for my $root ( pq_web_roots() ) {
        my ($home) = $root->[0] =~ m{\A(/.*)/[^/]+\z} or next;
        return substr( $dir, length($home) + 1 ) if index( $dir, "$home/" ) == 0;
    }
    return $dir;
}

# True when the last system call failed because the file is not there.
# Errno is loaded only then: reading %! anywhere loads it on every request.
sub pq_no_such_file {
    my $errno = $! + 0;
    require Errno;
    $! = $errno;
    return $errno == Errno::ENOENT() ? 1 : 0;
}

# Reads a whole file as bytes; '' when it does not exist. With $shared
# true it reads under a shared flock (a file others append to).
sub pq_read_file {
    my ( $path, $shared ) = @_;
    open my $fh, '<:raw', $path or do {
        return q{} if pq_no_such_file();
        pq_fail(
            500,
            'The script could not read its data. Please tell the site owner.',
            "open $path: $!"
        );
    };
    flock $fh, LOCK_SH if $shared;
    local $/ = undef;
    my $bytes = <$fh>;
    close $fh;
    return defined $bytes ? $bytes : q{};
}

# Holds "$path.lock" exclusively while $code runs; returns $code's result.
sub pq_with_lock {
    my ( $path, $code ) = @_;
    sysopen my $lock, "$path.lock", O_RDWR | O_CREAT,
        0600
        or pq_fail(
        500,
        'The script could not lock its data. Please tell the site owner.',
        "lock $path.lock: $!"
        );
    flock $lock,
        LOCK_EX
        or pq_fail(
        500,
        'The script could not lock its data. Please tell the site owner.',
        "flock $path.lock: $!"
        );
    my @result = eval { $code->() };
    my $err    = $@;
    close $lock;
    die $err if $err;
    return wantarray ? @result : $result[0];
}

my $PQ_SAVE_FAILED = 'The script could not save its data. Please tell the site owner.';

# The temporary files of one target are named after it; whoever holds the
# target's lock may remove any that are left, since they can only be the
# remains of a writer that was killed.
sub pq_temp_prefix {
    my ($path) = @_;
    my ( $dir, $base ) = $path =~ m{\A(?:(.*)/)?([^/]*)\z};
    $dir = q{.} if !defined $dir || $dir eq q{};
    return ( $dir, ".$base.pqtmp" );
}

sub pq_remove_stale_temps {
    my ($path) = @_;
    my ( $dir, $prefix ) = pq_temp_prefix($path);
    opendir my $dh, $dir or return;
    my @stale = map { index( $_, $prefix ) == 0 && /\A([^\/]+)\z/ ? $1 : () } readdir $dh;
    closedir $dh;
    unlink map {"$dir/$_"} @stale;
    return;
}

# Writes all of $bytes to a handle opened for raw output; false (with $!)
# when the disk refuses some of it.
sub pq_write_all {
    my ( $fh, $bytes ) = @_;
    my $done = 0;
    while ( $done < length $bytes ) {
        my $wrote = syswrite $fh, $bytes, length($bytes) - $done, $done;
        return 0 if !defined $wrote || $wrote == 0;
        $done += $wrote;
    }
    return 1;
}

# Writes $bytes to $path through a temporary file in the same folder and a
# rename, so that readers see the old file or the new one, never a part.
# The caller holds "$path.lock". $fail is the visitor's message when the
# disk refuses (nothing is changed then).
sub pq_replace_file {
    my ( $path, $bytes, $fail ) = @_;
    pq_remove_stale_temps($path);
    my ( $dir, $prefix ) = pq_temp_prefix($path);
    my ( $tmp, $fh );
    for ( 1 .. 5 ) {
        $tmp = "$dir/$prefix" . sprintf '%d-%x', $$, int rand 0x7fffffff;
        last if sysopen $fh, $tmp, O_WRONLY | O_CREAT | O_EXCL, 0600;
        undef $fh;
    }
    pq_fail( 500, $fail || $PQ_SAVE_FAILED, "create a temporary file in $dir: $!" ) if !$fh;
    binmode $fh;
    my $ok    = pq_write_all( $fh, $bytes );
    my $error = $!;
    $ok    = close($fh) && $ok;
    $error = $! if !$ok && !$error;
    if ( !$ok || !rename $tmp, $path ) {
        $error = $! if $ok;
        unlink $tmp;
        pq_fail( 503, $fail || $PQ_SAVE_FAILED, "write $path: $error" );
    }
    return 1;
}

# Read-modify-write. $code gets the current bytes ('' for a new file) and
# returns the new bytes, or undef to leave the file alone. Returns what
# $code returned. Readers never see a half-written file.
sub pq_rewrite_file {
    my ( $path, $code, $fail ) = @_;
    return pq_with_lock(
        $path,
        sub {
            my $new = $code->( pq_read_file($path) );
            return if !defined $new;
            pq_replace_file( $path, $new, $fail );
            return $new;
        }
    );
}

# Framed records: one line each, "<payload> TAB #<8 hex>" and a line feed,
# the hex being the start of the SHA-256 of the payload. A reader takes a
# line only when it ends in a line feed and its check matches, so a record
# cut short by a crash or a full disk is never shown in part. The payload
# must not hold a line feed (pq_escape_field its fields).
sub pq_frame {
    my ($payload) = @_;
    require Digest::SHA;
    return "$payload\t#" . substr( Digest::SHA::sha256_hex($payload), 0, 8 ) . "\n";
}

# The payload of one line (without its line feed), or undef when the line
# is not a whole framed record.
sub pq_unframe {
    my ($line) = @_;
    my ( $payload, $check ) = $line =~ /\A(.*)\t#([0-9a-f]{8})\z/s or return;
    require Digest::SHA;
    return if substr( Digest::SHA::sha256_hex($payload), 0, 8 ) ne $check;
    return $payload;
}

# Appends one framed record to $path for a caller that holds "$path.lock"
# (the lock that pq_rewrite_file takes, so appends and rewrites never lose
# each other's work). The remains of a cut-short record at the end are
# cut off first. When the disk refuses the record, the file is put back as
# it was and the request ends with a 503 page saying $fail: nothing is
# stored, and a retry adds the record once. Returns the file's size after
# the record.
sub pq_append_record_locked {
    my ( $path, $payload, $fail ) = @_;
    my $record = pq_frame($payload);
    sysopen my $fh, $path, O_RDWR | O_CREAT, 0600
        or pq_fail( 500, $fail || $PQ_SAVE_FAILED, "open $path: $!" );
    binmode $fh;
    my $size = -s $fh;
    my $keep = pq_whole_lines_size( $fh, $size );
    truncate $fh, $keep if $keep != $size;
    sysseek $fh, $keep, SEEK_SET;
    my $ok    = pq_write_all( $fh, $record );
    my $error = $!;

    if ($ok) {
        $ok    = close $fh;
        $error = $!;
    }
    if ( !$ok ) {
        truncate $path, $keep;
        pq_fail( 503, $fail || $PQ_SAVE_FAILED, "append to $path: $error" );
    }
    return $keep + length $record;
}

# The length of the file up to and with its last line feed.
sub pq_whole_lines_size {
    my ( $fh, $size ) = @_;
    my $end = $size;
    while ( $end > 0 ) {
        my $from = $end > 4096 ? $end - 4096 : 0;
        my $chunk;
        sysseek $fh, $from, SEEK_SET;
        sysread $fh, $chunk, $end - $from;
        my $at = rindex $chunk, "\n";

        # Counted in the file's bytes: a plain number for truncate under -T.
        return ( $from + $at + 1 ) =~ /\A([0-9]+)\z/ ? $1 : 0 if $at >= 0;
        $end = $from;
    }
    return 0;
}

# Reads the whole lines of $path from the last backwards, handing each
# (without its line feed, bytes) to $code until $code returns false; the
# unfinished tail of a record being written is skipped. Reads in growing
# blocks from the end, so that showing the newest records costs the same
# however long the file is.
sub pq_read_lines_backwards {
    my ( $path, $code ) = @_;
    open my $fh, '<:raw', $path or do {
        return if pq_no_such_file();
        pq_fail(
            500,
            'The script could not read its data. Please tell the site owner.',
            "open $path: $!"
        );
    };
    my $pos   = pq_whole_lines_size( $fh, -s $fh );
    my $rest  = q{};
    my $first = 1;
    my $block = 16_384;
    while ( $pos > 0 ) {
        my $from = $pos > $block ? $pos - $block : 0;
        $block *= 2 if $block < 262_144;
        my $chunk;
        sysseek $fh, $from, SEEK_SET;
        sysread $fh, $chunk, $pos - $from;
        $pos = $from;
        my @lines = split /\n/, $chunk . $rest, -1;
        pop @lines if $first;    # the nothing after the last line feed
        $first = 0;
        $rest  = $pos > 0 ? shift @lines : q{};

        for my $line ( reverse @lines ) {
            if ( !$code->($line) ) {
                close $fh;
                return;
            }
        }
    }
    close $fh;
    return;
}

# One field of a tab-separated record line: backslash, tab, CR and LF
# written as \\ \t \r \n, so a value can never split its line or its record.
sub pq_escape_field {
    my ($s) = @_;
    $s = q{} if !defined $s;
    $s =~ s/([\\\t\n\r])/$1 eq "\\" ? "\\\\" : $1 eq "\t" ? "\\t" : $1 eq "\n" ? "\\n" : "\\r"/ge;
    return $s;
}

sub pq_unescape_field {
    my ($s) = @_;
    $s =~ s/\\([\\tnr])/$1 eq 't' ? "\t" : $1 eq 'n' ? "\n" : $1 eq 'r' ? "\r" : "\\"/ge;
    return $s;
}

use strict;
use warnings;

# Which files the search covers: regular files with a page or text extension,
# found by walking the start folders without following symbolic links and
# without entering hidden (dot) folders or the excluded folders.

my $srch_indexed_ext = qr/\.(?:(html?|shtml|xhtml)|txt)\z/i;

sub srch_is_indexable_name {
    my ($name) = @_;
    return q{} if $name !~ $srch_indexed_ext;
    return defined $1 ? 'html' : 'text';
}

# A file pattern where "*" stands for any run of characters except "/";
# everything else is literal. Patterns holding a "/" are matched against the
# path below the start folder, the others against the file name alone.
sub srch_glob_to_regex {
    my ($glob) = @_;
    my $re     = join '[^/]*', map {quotemeta} split /\*/, $glob, -1;
    return qr/\A$re\z/;
}

sub srch_clean_path {
    my ($path) = @_;
    $path =~ s{/+}{/}g;
    $path =~ s{(?:/\.)+(?=/|\z)}{}g;
    $path =~ s{\A\./}{};
    $path =~ s{(?<=.)/\z}{};
    return $path;
}

# Builds the walk plan from the settings: the main folder (the one under the
# site's own name), every start folder with its label, the excluded folders as
# absolute paths and the file patterns.
sub srch_plan {
    my (%arg)  = @_;
    my %starts = %{ $arg{starts} };
    my $main   = $starts{ $arg{main_label} };
    die "no start folder is labelled with the site name\n"
        if !defined $main || $main eq q{};
    $main = srch_clean_path($main);
    die "the start folder $main is not an absolute path\n" if $main !~ m{\A/};
    my @areas;
    for my $label ( sort keys %starts ) {
        my $dir = srch_clean_path( $starts{$label} );
        my $rel = srch_rel_below( $main, $dir );
        if ( !defined $rel ) {
            warn "search: start folder $dir is not inside $main: left out\n";
            next;
        }
        push @areas, { label => $label, dir => $dir, rel => $rel };
    }
    my %skip_dir;
    for my $ex ( @{ $arg{exclude_dirs} || [] } ) {
        next if !defined $ex || $ex !~ /\S/;
        if ( $ex =~ m{\A/} ) {
            $skip_dir{ srch_clean_path($ex) } = 1;
        }
        else {
            $skip_dir{ srch_clean_path("$_->{dir}/$ex") } = 1 for @areas;
        }
    }
    my ( @name_globs, @path_globs, @file_globs );
    for my $glob ( @{ $arg{exclude_files} || [] } ) {
        next if !defined $glob || $glob eq q{};
        my $re = srch_glob_to_regex( $glob =~ m{/} ? srch_clean_path($glob) : $glob );
        push @file_globs, [ $glob, $re ];
        if   ( $glob =~ m{/} ) { push @path_globs, $re }
        else                   { push @name_globs, $re }
    }
    return {
        main       => $main,
        areas      => \@areas,
        skip_dir   => \%skip_dir,
        file_globs => \@file_globs,
        name_globs => scalar srch_any_of(@name_globs),
        path_globs => scalar srch_any_of(@path_globs),
    };
}

# One pattern for a list of them (checked once per file), or undef.
sub srch_any_of {
    my (@res) = @_;
    return if !@res;
    my $any = join '|', @res;
    return qr/$any/;
}

# The path of $dir below $main ("" for $main itself), or undef when outside.
sub srch_rel_below {
    my ( $main, $dir ) = @_;
    return q{} if $dir eq $main;
    my $prefix = $main eq '/' ? '/' : "$main/";
    return if index( $dir, $prefix ) != 0;
    return substr $dir, length $prefix;
}

# Walks every start folder, at the cost of one lstat per entry. Returns
# { folders => { folder below the main one ("" for it) => its pages, one
# "name<TAB>size<TAB>mtime<LF>" line each }, pages => how many, capped =>
# 1 when $max_files stopped it, unreadable => [the start folders that could
# not be read, with why] }. With $report (a hash) it also notes, for the
# check page, the folders closed by their server rules (closed => [[folder,
# why]]), the folders it could not read (unread) and how many files each
# file pattern left out (patterns => { pattern => count }).
sub srch_walk {
    my ( $plan, $max_files, $report ) = @_;
    my ( %access, @unreadable );
    my $state = {
        folders => {},
        seen    => {},
        count   => 0,
        capped  => 0,
        max     => $max_files,
        report  => $report,
        cut     => 0
    };

    # Sub-second modification times where the system has them, so that a
    # page saved twice in one second with the same size is still seen as
    # changed.
    require Time::HiRes;
    for my $area ( @{ $plan->{areas} } ) {
        last if $state->{capped};
        my $closed = srch_above_closing( $area->{dir}, \%access );
        if ( $closed ne q{} ) {
            warn
                "search: $area->{dir} is left out: an .htaccess above it limits access ($closed)\n";
            push @{ $report->{closed} }, [ $area->{dir}, $closed ] if $report;
            next;
        }
        if ( !-d $area->{dir} || !-r _ || !-x _ ) {
            push @unreadable,
                [ $area, -d _ ? 'the script may not read it' : 'there is no such folder' ];
            next;
        }
        my $top = [ $area->{dir}, $area->{rel} ];
        $state->{cut} = $area->{rel} eq q{} ? 0 : 1 + length $area->{rel};
        if ( ( $plan->{walk_procs} || 1 ) > 1 && @{ $plan->{areas} } == 1 ) {
            srch_walk_shared( $plan, $state, $top );
        }
        else {
            srch_walk_tree( $plan, $state, $top );
        }
    }
    return {
        folders    => $state->{folders},
        pages      => $state->{count},
        capped     => $state->{capped},
        unreadable => \@unreadable
    };
}

# Walks the folders of @todo ([path, folder below the main one]) and all
# below them into $state (with $shallow, the folders found inside go to
# $state->{pending} instead of being walked).
sub srch_walk_tree {
    my ( $plan, $state, @todo )                = @_;
    my ( $name_globs, $path_globs, $skip_dir ) = @{$plan}{qw(name_globs path_globs skip_dir)};
    my ( $folders, $seen, $report, $max )      = @{$state}{qw(folders seen report max)};
    my $count = $state->{count};
    while ( my $next = pop @todo ) {
        my ( $dir, $folder ) = @{$next};
        next if $seen->{$dir}++ || $skip_dir->{$dir};
        my $dh;
        if ( !opendir $dh, $dir ) {
            warn "search: cannot read folder $dir: $!\n";
            push @{ $report->{unread} }, [ $dir, "$!" ] if $report;
            next;
        }
        my @all = grep { !/\A\./ || $_ eq '.htaccess' } readdir $dh;
        closedir $dh;
        if ( grep { $_ eq '.htaccess' } @all ) {
            my $why = srch_rules_closing("$dir/.htaccess");
            if ( $why ne q{} ) {
                push @{ $report->{closed} }, [ $dir, $why ] if $report;
                next;
            }
        }
        my $prefix = $folder eq q{} ? q{} : "$folder/";
        my $block  = q{};

        # File patterns with a "/" are matched below the start folder.
        my $below        = length $folder >= $state->{cut} ? substr $folder, $state->{cut} : q{};
        my $below_prefix = $below eq q{} ? q{} : "$below/";

        # A folder with two links has no folders inside: only its pages
        # need a look.
        my $leaf = ( lstat $dir )[3] == 2;
        for my $name (@all) {
            next if $name =~ /\A\./;
            my $page = $name =~ $srch_indexed_ext;
            next if $leaf && !$page;
            my @st = Time::HiRes::lstat("$dir/$name") or next;
            if ( -d _ ) {
                push @{ $state->{pending} ? $state->{pending} : \@todo },
                    [ "$dir/$name", $prefix . $name ];
                next;
            }
            next if !$page || !-f _;
            if (   ( $name_globs && $name =~ $name_globs )
                || ( $path_globs && ( $below_prefix . $name ) =~ $path_globs ) )
            {
                srch_count_patterns( $plan, $report, $name, $below ) if $report;
                next;
            }
            if ( $max && $count >= $max ) {
                $state->{capped} = 1;
                last;
            }
            $block .= "$name\t$st[7]\t$st[9]\n";
            $count++;
        }

        # A folder reached from two start folders is walked once; its
        # pages are listed once under their place below the main one.
        $folders->{$folder} .= $block;
        last if $state->{capped};
    }
    $state->{count} = $count;
    return;
}

# The walk of one start folder shared among a few processes: its own
# folder here, the trees of the folders inside it in $plan->{walk_procs}
# processes, each sending what it found through a pipe. Where a process
# cannot be started, or the file cap is near, it is walked here alone.
sub srch_walk_shared {
    my ( $plan, $state, $top ) = @_;
    my $report = $state->{report};
    my $before
        = { %{$state}, folders => { %{ $state->{folders} } }, seen => { %{ $state->{seen} } } };
    my %report_before
        = map { $_ => ref $report->{$_} eq 'ARRAY' ? [ @{ $report->{$_} } ] : { %{ $report->{$_} } } }
        keys %{ $report || {} };
    my @inside;
    {
        local $state->{pending} = \@inside;
        srch_walk_tree( $plan, $state, $top );
    }
    my $procs = $plan->{walk_procs} < @inside ? $plan->{walk_procs} : @inside;
    my ( @pipes, @pids );
    if ( $procs > 1 && !$state->{capped} ) {
        require POSIX;
        for my $k ( 0 .. $procs - 1 ) {
            pipe my $from, my $to or last;
            my $pid = fork;
            last if !defined $pid;
            if ( !$pid ) {

                # This process only walks: whatever happens, it ends here.
                close $from;
                my $ok = eval {
                    my $mine = {
                        folders => {},
                        seen    => {},
                        count   => 0,
                        capped  => 0,
                        max     => 0,
                        cut     => $state->{cut},
                        report  => $report ? {} : undef
                    };
                    srch_walk_tree( $plan, $mine,
                        @inside[ grep { $_ % $procs == $k } 0 .. $#inside ] );
                    binmode $to;
                    print {$to} srch_walk_pack($mine) or die "search: walk pipe: $!\n";
                    close $to                         or die "search: walk pipe: $!\n";
                    1;
                };
                warn $@ if !$ok;
                POSIX::_exit( $ok ? 0 : 1 );
            }
            close $to;
            push @pipes, $from;
            push @pids,  $pid;
        }
    }
    my $whole = @pids == $procs && $procs > 1;
    for my $from (@pipes) {
        binmode $from;
        my $text = do { local $/ = undef; <$from> };
        close $from;
        $whole = 0 if !defined $text || !srch_walk_unpack( $text, $state );
    }
    for my $pid (@pids) {
        waitpid $pid, 0;
        $whole = 0 if $?;
    }
    return if $whole && !( $state->{max} && $state->{count} > $state->{max} );

    # Alone, from the start.
    %{$state}  = %{$before};
    %{$report} = %report_before if $report;
    srch_walk_tree( $plan, $state, $top );
    return;
}

# What a process of a shared walk found, as text: records of NUL-separated
# fields (no path holds a NUL).
sub srch_walk_pack {
    my ($state) = @_;
    my $report  = $state->{report} || {};
    my $folders = $state->{folders};
    return join "\0", 'N', $state->{count},
        ( map { ( 'F', $_, $folders->{$_} ) } keys %{$folders} ),
        ( map { ( 'C', @{$_} ) } @{ $report->{closed} || [] } ),
        ( map { ( 'U', @{$_} ) } @{ $report->{unread} || [] } ),
        ( map { ( 'P', $_, $report->{patterns}{$_} ) } keys %{ $report->{patterns} || {} } ), 'E';
}

# Adds what srch_walk_pack wrote to $state; false when it is cut short.
sub srch_walk_unpack {
    my ( $text, $state ) = @_;
    my @f = split /\0/, $text, -1;
    return 0 if @f < 3 || $f[0] ne 'N' || $f[-1] ne 'E';
    $state->{count} += $f[1];
    my $report = $state->{report};
    for ( my $i = 2; $i < $#f; $i += 3 ) {
        my ( $kind, $one, $two ) = @f[ $i .. $i + 2 ];
        if    ( $kind eq 'F' ) { $state->{folders}{$one} .= $two }
        elsif ( !$report )     { return 0 }
        elsif ( $kind eq 'C' ) { push @{ $report->{closed} }, [ $one, $two ] }
        elsif ( $kind eq 'U' ) { push @{ $report->{unread} }, [ $one, $two ] }
        elsif ( $kind eq 'P' ) { $report->{patterns}{$one} += $two }
        else                   { return 0 }
    }
    return 1;
}

# Counts, for the check page, the patterns that left out a file.
sub srch_count_patterns {
    my ( $plan, $report, $name, $below ) = @_;
    for my $glob ( @{ $plan->{file_globs} } ) {
        my $target = $glob->[0] =~ m{/} ? ( $below eq q{} ? $name : "$below/$name" ) : $name;
        $report->{patterns}{ $glob->[0] }++ if $target =~ $glob->[1];
    }
    return;
}

# The walk's pages as path below the main folder => [size, mtime, kind].
sub srch_walk_files {
    my ($walk) = @_;
    my %files;
    while ( my ( $folder, $block ) = each %{ $walk->{folders} } ) {
        my $prefix = $folder eq q{} ? q{} : "$folder/";
        for my $line ( split /\n/, $block ) {
            my ( $name, $size, $mtime ) = split /\t/, $line;
            $files{ $prefix . $name } ||= [ $size, $mtime, srch_is_indexable_name($name) ];
        }
    }
    return \%files;
}

# Why a folder above $dir (up to the root) closes it with its .htaccess (the
# web server applies those to everything below), or ''.
sub srch_above_closing {
    my ( $dir, $seen ) = @_;
    my @parts = grep { $_ ne q{} } split m{/}, $dir;
    pop @parts;
    my $path = q{};
    for my $part ( q{}, @parts ) {
        $path .= $part eq q{} ? q{} : "/$part";
        my $file = "$path/.htaccess";
        $seen->{$file} = -e $file ? srch_rules_closing($file) : q{} if !exists $seen->{$file};
        return "$file $seen->{$file}" if $seen->{$file} ne q{};
    }
    return q{};
}

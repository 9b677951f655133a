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
    my ( @name_globs, @path_globs );
    for my $glob ( @{ $arg{exclude_files} || [] } ) {
        next if !defined $glob || $glob eq q{};
        if   ( $glob =~ m{/} ) { push @path_globs, srch_glob_to_regex( srch_clean_path($glob) ) }
        else                   { push @name_globs, srch_glob_to_regex($glob) }
    }
    return {
        main       => $main,
        areas      => \@areas,
        skip_dir   => \%skip_dir,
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

sub srch_file_excluded {
    my ( $plan, $name, $rel_to_start ) = @_;
    return 1 if $plan->{name_globs} && $name         =~ $plan->{name_globs};
    return 1 if $plan->{path_globs} && $rel_to_start =~ $plan->{path_globs};
    return 0;
}

# Walks every start folder. Returns a hash: path below the main folder =>
# [size, mtime, kind]. Files reached from two start folders are listed once.
sub srch_walk {
    my ( $plan, $max_files ) = @_;
    my %found;
    my ( %seen_dir, %access );

    # Sub-second modification times where the system has them, so that a
    # page saved twice in one second with the same size is still seen as
    # changed.
    require Time::HiRes;
    for my $area ( @{ $plan->{areas} } ) {
        if ( srch_above_denied( $area->{dir}, \%access ) ) {
            warn "search: $area->{dir} is left out: an .htaccess above it restricts access\n";
            next;
        }
        my $prefix = $area->{rel} eq q{} ? q{} : "$area->{rel}/";
        my @todo   = ( [ $area->{dir}, q{} ] );
        while ( my $next = pop @todo ) {
            my ( $dir, $below ) = @{$next};
            next if $seen_dir{$dir}++;
            next if $plan->{skip_dir}{$dir};
            my $dh;
            if ( !opendir $dh, $dir ) {
                warn "search: cannot read folder $dir: $!\n";
                next;
            }
            my @all = readdir $dh;
            closedir $dh;
            next if grep( { $_ eq '.htaccess' } @all ) && srch_dir_denied("$dir/.htaccess");

            # A folder with two links has no folders inside: only its pages
            # need a look.
            my $leaf = ( lstat $dir )[3] == 2;
            for my $name ( sort { $a cmp $b } grep { !/\A\./ } @all ) {
                my $kind = srch_is_indexable_name($name);
                next if $leaf && !$kind;
                my $path = "$dir/$name";
                my @st   = Time::HiRes::lstat($path) or next;
                my $rel  = $below eq q{} ? $name : "$below/$name";
                if ( -l _ ) {
                    next;
                }
                elsif ( -d _ ) {
                    push @todo, [ $path, $rel ];
                }
                elsif ( $kind && -f _ ) {
                    next if srch_file_excluded( $plan, $name, $rel );
                    my $key = $prefix . $rel;
                    next if exists $found{$key};
                    $found{$key} = [ $st[7], $st[9], $kind ];
                    return \%found if $max_files && keys %found >= $max_files;
                }
            }
        }
    }
    return \%found;
}

# True when an .htaccess file restricts access in any way: any Require
# (and <RequireAll> and the like), Deny, Order, Auth... or SSLRequire line,
# inside any section (<IfModule>, <Limit>, <Files>, <If> ...), in any case.
# Such a folder holds something not meant for everybody, and the search
# would show it in its snippets, so it is left out with all below it; so is
# one whose .htaccess cannot be read or is oddly large. Fails closed: a rule
# that in fact lets everyone in also counts.
sub srch_dir_denied {
    my ($file) = @_;
    open my $fh, '<:raw', $file or return 1;
    my $text = q{};
    my $got  = read $fh, $text, 262_145;
    close $fh;
    return 1 if !defined $got || $got > 262_144;
    $text =~ s/\\[ \t]*\r?\n/ /g;
    for my $line ( split /[\r\n]+/, $text ) {
        return 1
            if $line =~ m{\A[ \t\f]*(?:</?)?[ \t]*(?:require\w*|deny|order|auth\w*|sslrequire)\b}i;
    }
    return 0;
}

# True when a folder above $dir (up to the root) has an .htaccess that
# restricts access: the web server applies those to everything below.
sub srch_above_denied {
    my ( $dir, $seen ) = @_;
    my @parts = grep { $_ ne q{} } split m{/}, $dir;
    pop @parts;
    my $path = q{};
    for my $part ( q{}, @parts ) {
        $path .= $part eq q{} ? q{} : "/$part";
        my $file = ( $path eq q{} ? q{} : $path ) . '/.htaccess';
        $seen->{$file} = -e $file && srch_dir_denied($file) ? 1 : 0 if !exists $seen->{$file};
        return 1 if $seen->{$file};
    }
    return 0;
}


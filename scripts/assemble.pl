#!/usr/bin/perl
# Builds the shipped script templates from the fragments under scripts/.
#
#   perl scripts/assemble.pl SCRIPTS_DIR OUT_TEMPLATES_DIR
#
# Every folder SCRIPTS_DIR/<kind>/ that holds a file named "manifest" gives
# OUT/<kind>/<kind>.cgi.pqtmplt: the fragments the manifest lists (one path
# a line, relative to SCRIPTS_DIR; blank lines and "#" comments ignored),
# concatenated in order. The template starts with a line feed because the
# program writes it straight after the last line of the settings header.
#
# Each fragment carries its own "use strict;" and "use warnings;" so that it
# can be checked and loaded on its own; only the first of each survives in
# the template. A sub defined by two fragments of one template is an error:
# a helper lives in exactly one place.
#
# A script's shape, enforced here so that a site owner finds the settings
# right below the values Perl-qorver wrote:
#   - the opening: the fragments named prologue.pl, first (the pragmas and
#     the "our" declarations of every header variable the script uses);
#   - the settings section: the fragments named settings.pl or
#     <name>_settings.pl, straight after the opening, framed here by the
#     banner that marks them as the place to edit;
#   - the library and the script;
#   - the version block, last: the fragment holding __END__ and only POD
#     fragments after it.
# An "our" outside the opening may only repeat names the opening declared
# (a library fragment declares what it reads so that it loads on its own);
# it is left out of the template together with the comment right above it.
#
# What a request pays for. In a script, a library sub that nothing in it
# calls (from the kind's own code or the top level, directly or through
# other subs) is left out; one that no script calls at all is refused as
# dead code. A manifest entry may be followed by the mark "lazy": the
# top-level subs of that fragment move below __END__ (before the POD), and
# lib/lazy.pl, put last before __END__, compiles each on its first call,
# so a request compiles only the code it runs. The fragment's "use" lines
# go with them when nothing left above __END__ names what they import.
# A sub stays in place when something tests it with "defined &name" or it
# names __FILE__ or __LINE__.
use strict;
use warnings;
use File::Path qw(make_path);
use File::Temp qw(tempfile);

my $SETTINGS_BANNER = <<'END';
# ==========================================================================
# Settings you may edit
#
# The script's own settings: change them with a plain text editor, keeping
# the quotes and the semicolons. Nothing else in it needs editing; the
# values at the very top came from Perl-qorver and are best changed there
# (then make the script again).
# ==========================================================================
END

my $SETTINGS_END = <<'END';
# ==========================================================================
# End of the settings. Nothing below needs changing.
# ==========================================================================
END

my ( $scripts_dir, $out_dir ) = @ARGV;
if ( !defined $out_dir || @ARGV != 2 ) {
    print {*STDERR} "usage: $0 SCRIPTS_DIR OUT_TEMPLATES_DIR\n";
    exit 2;
}

my $status = 0;
opendir my $dh, $scripts_dir or die "cannot read $scripts_dir: $!\n";
my @kinds = sort grep { /\A[a-z]+\z/ && -f "$scripts_dir/$_/manifest" } readdir $dh;
closedir $dh;

my ( %template, %carried, %called );
for my $kind (@kinds) {
    my $made = eval { assemble( $scripts_dir, $kind ) };
    if ( !defined $made ) {
        print {*STDERR} "assemble: $kind: $@";
        $status = 1;
        next;
    }
    $template{$kind} = $made->{text};
    $carried{$_} ||= $made->{carried}{$_} for keys %{ $made->{carried} };
    $called{$_} = 1 for keys %{ $made->{called} };
}

# A library sub that no script calls is dead code: it goes, not the check.
for my $name ( sort grep { !$called{$_} } keys %carried ) {
    print {*STDERR} "assemble: $carried{$name}: sub $name is called by no script\n";
    $status = 1;
}
write_atomically( "$out_dir/$_", "$_.cgi.pqtmplt", $template{$_} ) for sort keys %template;
exit $status;

sub read_bytes {
    my ($path) = @_;
    open my $fh, '<:raw', $path or die "cannot read $path: $!\n";
    local $/ = undef;
    my $bytes = <$fh>;
    close $fh or die "cannot read $path: $!\n";
    return defined $bytes ? $bytes : q{};
}

# The manifest's entries as [path, marks]: a path may be followed by the
# word "lazy" (its subs are compiled on first call, see below).
sub manifest_entries {
    my ( $scripts_dir, $kind ) = @_;
    my @entries;
    for my $line ( split /\n/, read_bytes("$scripts_dir/$kind/manifest") ) {
        $line                         =~ s/\s+\z//;
        $line                         =~ s/\A\s+//;
        next if $line eq q{} || $line =~ /\A#/;
        my ( $path, @marks ) = split /\s+/, $line;
        die "manifest entry '$path' must be a relative path inside the scripts folder\n"
            if $path =~ m{\A/} || $path =~ m{(?:\A|/)\.\.(?:/|\z)};
        for my $mark (@marks) {
            die "manifest entry '$path': unknown mark '$mark' (only \"lazy\" is known)\n"
                if $mark ne 'lazy';
        }
        push @entries, [ $path, { map { $_ => 1 } @marks } ];
    }
    die "empty manifest\n" if !@entries;
    return @entries;
}

sub fragment_role {
    my ($entry) = @_;
    my ($name)  = $entry =~ m{([^/]+)\z};
    return 'prologue' if $name eq 'prologue.pl';
    return 'settings' if $name =~ /\A(?:\w+_)?settings\.pl\z/;
    return 'code';
}

# True when the text is POD only (blank lines aside).
sub pod_only {
    my ($bytes) = @_;
    my $in_pod = 0;
    for my $line ( split /\n/, $bytes ) {
        if ( $line =~ /\A=([a-z]\w*)/ ) {
            $in_pod = $1 ne 'cut';
            next;
        }
        return 0 if !$in_pod && $line =~ /\S/;
    }
    return 1;
}

# Refuses a manifest whose fragments are out of the order described at the
# top. Returns the number of prologue and of settings fragments.
sub check_shape {
    my (@fragments) = @_;
    my $at = 0;
    $at++ while $at < @fragments && $fragments[$at]{role} eq 'prologue';
    my $prologues = $at;
    $at++ while $at < @fragments && $fragments[$at]{role} eq 'settings';
    my $settings = $at - $prologues;
    for my $fragment ( @fragments[ $at .. $#fragments ] ) {
        die "$fragment->{entry}: the prologue fragments must come first\n"
            if $fragment->{role} eq 'prologue';
        die "$fragment->{entry}: the settings fragments must follow the prologue\n"
            if $fragment->{role} eq 'settings';
    }
    die "the settings section needs a prologue before it\n"       if $settings  && !$prologues;
    die "the prologue must be followed by the settings section\n" if $prologues && !$settings;

    my ($end) = grep { $fragments[$_]{bytes} =~ /^__END__$/m } 0 .. $#fragments;
    die "the script needs its version block (__END__ and POD) at the end\n"
        if $prologues && !defined $end;
    if ( defined $end ) {
        for my $fragment ( @fragments[ $end + 1 .. $#fragments ] ) {
            die "$fragment->{entry}: only POD may follow __END__\n"
                if !pod_only( $fragment->{bytes} );
        }
    }
    return ( $prologues, $settings );
}

# The fragment's text cut into top-level subs (each with the comment lines
# right above it) and the code between them, in order: [name, text], the
# name undef for code.
sub segments {
    my ($text) = @_;
    my @lines  = split /^/, $text;
    my @segments;
    my @code;
    while (@lines) {
        my $line = shift @lines;
        if ( $line !~ /\Asub ([A-Za-z_]\w*)\b/ ) {
            push @code, $line;
            next;
        }
        my $name = $1;
        my @sub;
        unshift @sub, pop @code while @code && $code[-1] =~ /\A#/;
        push @sub, $line;
        my $one_line
            = $line =~ /\}\s*(?:#[^\n]*)?\n?\z/ && ( $line =~ tr/{// ) == ( $line =~ tr/}// );
        if ( !$one_line ) {
            while (@lines) {
                my $next = shift @lines;
                push @sub, $next;
                last if $next =~ /\A\}/;
            }
            die "sub $name has no closing brace at the start of a line\n" if $sub[-1] !~ /\A\}/;
        }
        push @segments, [ undef, join q{}, @code ] if @code;
        push @segments, [ $name, join q{}, @sub ];
        @code = ();
    }
    push @segments, [ undef, join q{}, @code ] if @code;
    return @segments;
}

# The names a text mentions, comment lines left out.
sub words_of {
    my ($text) = @_;
    $text =~ s/^\s*#[^\n]*//mg;
    my %word = map { $_ => 1 } $text =~ /\b([A-Za-z_]\w*)/g;
    return \%word;
}

# Joins texts so that what was left out between them leaves no double
# blank line behind.
sub join_kept {
    my @texts = @_;
    my $out   = q{};
    for my $text (@texts) {
        $text =~ s/\A\n+// if $out =~ /\n\n\z/;
        $out .= $text;
    }
    return $out;
}

# Leaves out of a script the library subs nothing in it calls, and moves
# the subs of the fragments marked "lazy" below __END__ (see lib/lazy.pl).
# Returns the lazy section, and the library subs the script had and the
# ones it calls.
sub trim_and_defer {
    my (@fragments) = @_;
    my ( %sub, @roots );
    for my $fragment ( grep { $_->{role} eq 'code' } @fragments ) {
        $fragment->{segments} = [ segments( $fragment->{kept} ) ];
        for my $segment ( @{ $fragment->{segments} } ) {
            my ( $name, $text ) = @{$segment};
            if ( defined $name && $fragment->{entry} =~ m{\Alib/} ) {
                $sub{$name} = { fragment => $fragment, segment => $segment };
            }
            else {
                push @roots, $text;
            }
        }
    }
    push @roots, map { $_->{kept} } grep { $_->{role} ne 'code' } @fragments;

    # Whatever the kind's own code and the top level mention, and whatever
    # those subs mention in turn, is called.
    my %called;
    my @todo = keys %{ words_of( join q{}, @roots ) };
    while (@todo) {
        my $name = shift @todo;
        next if !$sub{$name} || $called{$name}++;
        push @todo, keys %{ words_of( $sub{$name}{segment}[1] ) };
    }
    my %carried;
    for my $name ( keys %sub ) {
        $carried{$name} = $sub{$name}{fragment}{entry};
        $sub{$name}{segment}[1] = q{} if !$called{$name};
    }

    my $all    = join q{}, map { $_->[1] } map { @{ $_->{segments} || [] } } @fragments;
    my %tested = map { $_ => 1 } $all =~ /(?:defined|exists)\s*\(?\s*&\s*\{?\s*([A-Za-z_]\w*)/g;
    my ( @moved, %moved_in );
    for my $fragment ( grep { $_->{lazy} } @fragments ) {
        for my $segment ( @{ $fragment->{segments} } ) {
            my ( $name, $text ) = @{$segment};
            next if !defined $name || $text eq q{};
            my ($body) = $text =~ /^sub [^\n]*\n(.*)\z/ms;
            next
                if $tested{$name}
                || $name =~ /\A(?:AUTOLOAD|DESTROY|BEGIN|END|INIT|CHECK|UNITCHECK|import)\z/
                || $text =~ /__(?:FILE|LINE|END|DATA)__/
                || ( defined $body && $body =~ /^(?:sub |use |# From |=[a-zA-Z])/m );
            push @{ $moved_in{ $fragment->{entry} } }, $text;
            $segment->[1] = q{};
        }
    }

    # A fragment's "use" lines go with its subs when nothing left in place,
    # nor any other fragment's moved code, names what they import.
    my $lazy = q{};
    for my $fragment ( grep { $moved_in{ $_->{entry} } } @fragments ) {
        my $entry = $fragment->{entry};
        my $elsewhere
            = join q{},
            ( map { $_->[1] } map { @{ $_->{segments} || [] } } @fragments ),
            map { @{ $moved_in{$_} } } grep { $_ ne $entry } keys %moved_in;
        my @uses;
        for my $segment ( grep { !defined $_->[0] } @{ $fragment->{segments} } ) {
            my @lines = split /^/, $segment->[1];
            for my $line (@lines) {
                next if $line !~ /\Ause ([A-Z][\w:]*)(.*);\s*\z/;
                my ( $module, $list ) = ( $1, $2 );
                my $rest = $elsewhere;
                $rest =~ s/^\Q$line\E//m;
                my @imported = keys %{ words_of($list) };
                next if grep { words_of($rest)->{$_} } grep { $_ ne 'qw' } @imported;
                push @uses, $line;
                $line = q{};
            }
            $segment->[1] = join q{}, @lines;
        }
        $lazy .= "\n" if $lazy ne q{};
        $lazy .= "# From $entry:\n" . join( q{}, @uses ) . "\n" . join "\n", @{ $moved_in{$entry} };
    }
    for my $fragment ( grep { $_->{segments} } @fragments ) {
        $fragment->{kept} = join_kept( map { $_->[1] } @{ $fragment->{segments} } );
    }
    my %lib_called = map { $_ => 1 } grep { $called{$_} } keys %sub;
    return ( $lazy, \%carried, \%lib_called );
}

sub assemble {
    my ( $scripts_dir, $kind ) = @_;
    my @fragments;
    for my $item ( manifest_entries( $scripts_dir, $kind ) ) {
        my ( $entry, $marks ) = @{$item};
        my $bytes = read_bytes("$scripts_dir/$entry");
        $bytes .= "\n" if $bytes ne q{} && $bytes !~ /\n\z/;
        push @fragments,
            {
            entry => $entry,
            role  => fragment_role($entry),
            bytes => $bytes,
            lazy  => $marks->{lazy}
            };
    }
    my ( $prologues, $settings ) = check_shape(@fragments);
    my $any_lazy = grep { $_->{lazy} } @fragments;
    die "a fragment marked lazy needs a script with its version block\n"
        if $any_lazy && !$prologues;

    my ( %seen_pragma, %sub_home, %declared );
    my $past_end = 0;
    for my $fragment (@fragments) {
        my ( $entry, $role, $bytes ) = @{$fragment}{qw(entry role bytes)};
        my @lines = split /^/, $bytes;
        my @kept;
        my $dropped = 0;
        while (@lines) {
            my $line = shift @lines;
            if ($past_end) {
                push @kept, $line;
                next;
            }

            # What is left out leaves no double blank line behind.
            next if $dropped && $line eq "\n" && @kept && $kept[-1] eq "\n";
            $dropped = 0;
            if ( $line =~ /\A__END__\s*\z/ ) {
                $past_end = 1;
                $fragment->{end} = 1;
            }
            if ( $line =~ /\Ause (strict|warnings);\s*\z/ && $seen_pragma{$1}++ ) {
                $dropped = 1;
                next;
            }
            if ( $line =~ /\Aour\b/ ) {
                my $statement = $line;
                $statement .= shift @lines while @lines && $statement !~ /;\s*(?:#[^\n]*)?\n\z/;
                my @names = $statement =~ /([\$\@%][A-Za-z_]\w*)/g;
                if ( $role eq 'prologue' ) {
                    $declared{$_} = 1 for @names;
                    push @kept, $statement;
                    next;
                }
                my @new = grep { !$declared{$_} } @names;
                die "$entry declares @new with \"our\": header variables belong in the prologue\n"
                    if @new;
                pop @kept while @kept && $kept[-1] =~ /\A\s*#/;
                $dropped = 1;
                next;
            }
            if ( $line =~ /\Asub ([A-Za-z_]\w*)\b/ ) {
                die "sub $1 is defined in both $sub_home{$1} and $entry\n" if $sub_home{$1};
                $sub_home{$1} = $entry;
            }
            push @kept, $line;
        }
        $fragment->{kept} = join q{}, @kept;
    }

    my ( $lazy, $carried, $called ) = ( q{}, {}, {} );
    ( $lazy, $carried, $called ) = trim_and_defer(@fragments) if $prologues;
    if ( $lazy ne q{} ) {
        my $loader = read_bytes("$scripts_dir/lib/lazy.pl");
        $loader =~ s/^use (?:strict|warnings);\n//mg;
        for my $name ( $loader =~ /^sub ([A-Za-z_]\w*)\b/mg ) {
            die "sub $name is defined in both $sub_home{$name} and lib/lazy.pl\n"
                if $sub_home{$name};
        }
        my ($end) = grep { $_->{end} } @fragments;
        $end->{kept} =~ s/^__END__\n/join_kept( "\n", $loader, "\n" ) . "__END__\n\n$lazy\n"/me;
    }

    my $text          = "\n";
    my $settings_text = q{};
    $past_end = 0;
    for my $index ( 0 .. $#fragments ) {
        my ( $role, $kept ) = @{ $fragments[$index] }{qw(role kept)};
        $past_end ||= $fragments[$index]{end};
        if ( $role eq 'settings' ) {
            $kept =~ s/\A\n+//;
            $kept =~ s/\n+\z/\n/;
            $settings_text .= ( $settings_text eq q{} ? q{} : "\n" ) . $kept;
            next if $index < $prologues + $settings - 1;
            $kept = "\n$SETTINGS_BANNER\n$settings_text\n$SETTINGS_END\n";
        }

        # Fragments meet with at most one blank line between them; a POD
        # paragraph needs that blank line before it.
        $kept =~ s/\A\n+// if $text =~ /\n\n\z/;
        $text .= "\n" if $past_end && pod_only($kept) && $text !~ /\n\n\z/;
        $text .= $kept;
    }
    return { text => $text, carried => $carried, called => $called };
}

sub write_atomically {
    my ( $dir, $name, $text ) = @_;
    make_path($dir);
    my ( $fh, $tmp ) = tempfile( ".$name.XXXXXX", DIR => $dir );
    binmode $fh;
    print {$fh} $text or die "cannot write $tmp: $!\n";
    close $fh         or die "cannot write $tmp: $!\n";
    chmod 0644, $tmp;
    rename $tmp, "$dir/$name" or die "cannot rename $tmp: $!\n";
    return;
}

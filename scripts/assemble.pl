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

for my $kind (@kinds) {
    my $text = eval { assemble( $scripts_dir, $kind ) };
    if ( !defined $text ) {
        print {*STDERR} "assemble: $kind: $@";
        $status = 1;
        next;
    }
    write_atomically( "$out_dir/$kind", "$kind.cgi.pqtmplt", $text );
}
exit $status;

sub read_bytes {
    my ($path) = @_;
    open my $fh, '<:raw', $path or die "cannot read $path: $!\n";
    local $/ = undef;
    my $bytes = <$fh>;
    close $fh or die "cannot read $path: $!\n";
    return defined $bytes ? $bytes : q{};
}

sub manifest_entries {
    my ( $scripts_dir, $kind ) = @_;
    my @entries;
    for my $line ( split /\n/, read_bytes("$scripts_dir/$kind/manifest") ) {
        $line                         =~ s/\s+\z//;
        $line                         =~ s/\A\s+//;
        next if $line eq q{} || $line =~ /\A#/;
        die "manifest entry '$line' must be a relative path inside the scripts folder\n"
            if $line =~ m{\A/} || $line =~ m{(?:\A|/)\.\.(?:/|\z)};
        push @entries, $line;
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

sub assemble {
    my ( $scripts_dir, $kind ) = @_;
    my @fragments;
    for my $entry ( manifest_entries( $scripts_dir, $kind ) ) {
        my $bytes = read_bytes("$scripts_dir/$entry");
        $bytes .= "\n" if $bytes ne q{} && $bytes !~ /\n\z/;
        push @fragments, { entry => $entry, role => fragment_role($entry), bytes => $bytes };
    }
    my ( $prologues, $settings ) = check_shape(@fragments);

    my $text          = "\n";
    my $settings_text = q{};
    my ( %seen_pragma, %sub_home, %declared );
    my $past_end = 0;
    for my $index ( 0 .. $#fragments ) {
        my ( $entry, $role, $bytes ) = @{ $fragments[$index] }{qw(entry role bytes)};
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
            $dropped  = 0;
            $past_end = 1 if $line =~ /\A__END__\s*\z/;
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
        my $kept = join q{}, @kept;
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
    return $text;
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

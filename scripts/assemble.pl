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
use strict;
use warnings;
use File::Path qw(make_path);
use File::Temp qw(tempfile);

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

sub assemble {
    my ( $scripts_dir, $kind ) = @_;
    my $text = "\n";
    my %seen_pragma;
    my %sub_home;
    for my $entry ( manifest_entries( $scripts_dir, $kind ) ) {
        my $bytes = read_bytes("$scripts_dir/$entry");
        $bytes .= "\n" if $bytes ne q{} && $bytes !~ /\n\z/;
        my @kept;
        for my $line ( split /^/, $bytes ) {
            if ( $line =~ /\Ause (strict|warnings);\s*\z/ ) {
                next if $seen_pragma{$1}++;
            }
            if ( $line =~ /\Asub ([A-Za-z_]\w*)\b/ ) {
                die "sub $1 is defined in both $sub_home{$1} and $entry\n" if $sub_home{$1};
                $sub_home{$1} = $entry;
            }
            push @kept, $line;
        }
        $text .= join q{}, @kept;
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

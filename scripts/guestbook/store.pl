use strict;
use warnings;

# The guestbook's entries: one line each in a text file, oldest first.
# A signing appends its line while holding the same lock file that the
# admin's rewrites (hide, show, delete) take, so neither can lose the
# other's change.
#
# Line: id TAB time TAB state TAB name TAB e-mail TAB home page TAB comment
# with backslash, tab, CR and LF written as \\ \t \r \n; state is "shown"
# or "hidden"; the text is UTF-8.

my @GB_FIELDS = qw(id time state name email homepage comment);

# One entry (a hash of characters) as one line of bytes.
sub gb_entry_line {
    my ($entry) = @_;
    return pq_encode_utf8(
        join( "\t", map { pq_escape_field( $entry->{$_} ) } @GB_FIELDS ) . "\n" );
}

# The entries of the file's bytes, oldest first. A line that does not
# parse (a write cut short by a crash) is skipped, not fatal.
sub gb_parse_entries {
    my ($bytes) = @_;
    my @entries;
    for my $line ( split /\n/, $bytes ) {
        my $text = pq_decode_utf8($line);
        next if !defined $text;
        my @f = split /\t/, $text, -1;
        next if @f != @GB_FIELDS;
        my %entry;
        @entry{@GB_FIELDS} = map { pq_unescape_field($_) } @f;
        next if $entry{id} !~ /\A[0-9a-f-]{1,40}\z/ || $entry{time} !~ /\A[0-9]{1,12}\z/;
        next if $entry{state} ne 'shown' && $entry{state} ne 'hidden';
        push @entries, \%entry;
    }
    return \@entries;
}

sub gb_read_entries {
    my ($file) = @_;
    return gb_parse_entries( pq_read_file($file) );
}

# Appends one entry. When the file's last line was cut short (a crash in
# the middle of a write) the new line starts on a line of its own, so the
# damage stays confined to that one broken line.
sub gb_add_entry {
    my ( $file, $entry ) = @_;
    my $line = gb_entry_line($entry);
    pq_with_lock(
        $file,
        sub {
            my $size = -s $file;
            if ( $size && open my $fh, '<:raw', $file ) {
                my $last = q{};
                seek $fh, $size - 1, 0;
                read $fh, $last, 1;
                close $fh;
                $line = "\n$line" if $last ne "\n";
            }
            pq_append_file( $file, $line );
        }
    );
    return;
}

# Applies $change to the entry with the given id: 'hide', 'show' or
# 'delete'. Returns 1 when the entry was found.
sub gb_change_entry {
    my ( $file, $id, $change ) = @_;
    my $found = 0;
    pq_rewrite_file(
        $file,
        sub {
            my ($bytes) = @_;
            my $out = q{};
            for my $line ( split /^/, $bytes ) {
                my ($line_id) = $line =~ /\A([^\t\n]*)\t/;
                if ( defined $line_id && $line_id eq $id && $line =~ /\n\z/ ) {
                    $found = 1;
                    next if $change eq 'delete';
                    my $state = $change eq 'hide' ? 'hidden' : 'shown';
                    $line =~ s/\A([^\t]*\t[^\t]*\t)(?:shown|hidden)\t/$1$state\t/;
                }
                $out .= $line;
            }
            return $found ? $out : undef;
        }
    );
    return $found;
}

# A new entry id: the time and random hex, unique even for entries made in
# the same second.
sub gb_new_id {
    my ($now) = @_;
    return sprintf '%d-%s', $now, unpack 'H*', pq_random_bytes(6);
}

# One page of entries, newest first: (\@entries, $page, $pages).
sub gb_page_of {
    my ( $entries, $page, $per ) = @_;
    my @newest = reverse @{$entries};
    $per = 10 if !$per || $per < 1;
    my $pages = int( ( @newest + $per - 1 ) / $per ) || 1;
    $page = 1      if !$page || $page < 1;
    $page = $pages if $page > $pages;
    my $first = ( $page - 1 ) * $per;
    my $last  = $first + $per - 1;
    $last = $#newest if $last > $#newest;
    return ( [ @newest[ $first .. $last ] ], $page, $pages );
}

use strict;
use warnings;

# The guestbook's entries: one framed record each (pq_append_record_locked) in a
# text file, oldest first. Signing appends under the same lock file that
# the admin's rewrites (approve, hide, show, delete) take, so neither can
# lose the other's change, and a record cut short is never shown.
#
# Record: id TAB time TAB state TAB name TAB e-mail TAB home page TAB
# comment, with backslash, tab, CR and LF written as \\ \t \r \n; state is
# "shown", "hidden" or "pending" (waiting for the owner's approval); the
# text is UTF-8. Lines of the same fields without the frame come from
# version 1.0 of the script and are read as they are.
#
# Beside it, "entries.count" holds "<inode> <size> <shown> <pending>
# <hidden>" for the file as it was last written, so that a page of the book
# needs only the newest records, not all of them.

my @GB_FIELDS = qw(id time state name email homepage comment);
my %GB_STATES = map { $_ => 1 } qw(shown hidden pending);

# One entry (a hash of characters) as the payload of its record (bytes).
sub gb_entry_payload {
    my ($entry) = @_;
    return pq_encode_utf8( join "\t", map { pq_escape_field( $entry->{$_} ) } @GB_FIELDS );
}

# The entry of one line (bytes, no line feed), or undef when the line is
# not a whole entry.
sub gb_parse_line {
    my ($line) = @_;
    my $payload = pq_unframe($line);
    $payload = $line if !defined $payload && ( $line =~ tr/\t// ) == $#GB_FIELDS;
    return if !defined $payload;
    my $text = pq_decode_utf8($payload);
    return if !defined $text;
    my @f = split /\t/, $text, -1;
    return if @f != @GB_FIELDS;
    my %entry;
    @entry{@GB_FIELDS} = map { pq_unescape_field($_) } @f;
    return if $entry{id} !~ /\A[0-9a-f-]{1,40}\z/ || $entry{time} !~ /\A[0-9]{1,12}\z/;
    return if !$GB_STATES{ $entry{state} };
    return \%entry;
}

# The state of a line without decoding the rest (for counting).
sub gb_line_state {
    my ($line)  = @_;
    my ($state) = $line =~ /\A[^\t]*\t[^\t]*\t([a-z]+)\t/ or return;
    return if !$GB_STATES{$state};
    return if ( $line =~ tr/\t// ) != $#GB_FIELDS && !defined pq_unframe($line);
    return $state;
}

# The entries of the file's bytes, oldest first; broken lines skipped.
sub gb_parse_entries {
    my ($bytes) = @_;
    my @entries;
    my @lines = split /\n/, $bytes, -1;
    pop @lines;    # after the last line feed: nothing, or a record being written
    for my $line (@lines) {
        my $entry = gb_parse_line($line);
        push @entries, $entry if $entry;
    }
    return \@entries;
}

sub gb_read_entries {
    my ($file) = @_;
    return gb_parse_entries( pq_read_file($file) );
}

sub gb_count_file {
    my ($file) = @_;
    return "$file.count";
}

sub gb_count_bytes {
    my ( $bytes, $counts ) = @_;
    my @lines = split /\n/, $bytes, -1;
    pop @lines;
    for my $line (@lines) {
        my $state = gb_line_state($line);
        $counts->{$state}++ if defined $state;
    }
    return $counts;
}

# Writes the counts for the file as it is now. The caller holds the
# entries' lock. Losing this write costs only a recount later.
sub gb_store_counts {
    my ( $file,  $counts ) = @_;
    my ( $inode, $size )   = ( stat $file )[ 1, 7 ];
    return if !defined $size;
    eval {
        pq_replace_file( gb_count_file($file),
            join( q{ }, $inode, $size, map { $counts->{$_} || 0 } qw(shown pending hidden) )
                . "\n" );
        1;
    } or pq_log('entry counts not saved');
    return;
}

# { shown, pending, hidden } for the file. Taken from the count file when
# it matches the file; when records were added after it, only those are
# read; otherwise (a rewrite whose count was lost) everything is counted
# again, under the lock, and the count file mended.
sub gb_counts {
    my ($file) = @_;
    my ( $inode, $size ) = ( stat $file )[ 1, 7 ];
    return { shown => 0, pending => 0, hidden => 0 } if !defined $size;
    my ( $c_inode, $c_size, @c ) = split / /, pq_read_file( gb_count_file($file) );
    if ( @c == 3 && $c_inode eq $inode && $c_size =~ /\A[0-9]+\z/ && $c_size <= $size ) {
        chomp $c[2];
        my %counts;
        @counts{qw(shown pending hidden)} = @c;
        return \%counts if $c_size == $size;
        if ( open my $fh, '<:raw', $file ) {
            my $more = q{};
            seek $fh, $c_size, 0;
            read $fh, $more, $size - $c_size;
            close $fh;
            return gb_count_bytes( $more, \%counts ) if $c_size == 0 || $more ne q{};
        }
    }
    return pq_with_lock(
        $file,
        sub {
            my $counts = gb_count_bytes( pq_read_file($file), {} );
            $counts->{$_} ||= 0 for qw(shown pending hidden);
            gb_store_counts( $file, $counts );
            return $counts;
        }
    );
}

# Appends one entry; $fail is what the visitor is told when it cannot be
# stored (nothing is stored then).
sub gb_add_entry {
    my ( $file, $entry, $fail ) = @_;
    pq_with_lock(
        $file,
        sub {
            my $counts = gb_counts_locked($file);
            pq_append_record_locked( $file, gb_entry_payload($entry), $fail );
            $counts->{ $entry->{state} }++;
            gb_store_counts( $file, $counts );
        }
    );
    return;
}

# gb_counts for a caller holding the lock: the count file may be trusted
# only when it matches the file exactly.
sub gb_counts_locked {
    my ($file) = @_;
    my ( $inode, $size ) = ( stat $file )[ 1, 7 ];
    my ( $c_inode, $c_size, @c ) = split / /, pq_read_file( gb_count_file($file) );
    if ( defined $size && @c == 3 && $c_inode eq $inode && $c_size eq $size ) {
        chomp $c[2];
        my %counts;
        @counts{qw(shown pending hidden)} = @c;
        return \%counts;
    }
    my $counts = gb_count_bytes( defined $size ? pq_read_file($file) : q{}, {} );
    $counts->{$_} ||= 0 for qw(shown pending hidden);
    return $counts;
}

# Applies $change to the entry with the given id: 'approve', 'hide',
# 'show' or 'delete'. Returns the entry as it was (undef when there is no
# such entry). The file is rewritten whole, every record framed.
sub gb_change_entry {
    my ( $file, $id, $change ) = @_;
    my $found;
    pq_with_lock(
        $file,
        sub {
            my ( $out, %counts ) = (q{});
            for my $entry ( @{ gb_read_entries($file) } ) {
                if ( $entry->{id} eq $id ) {
                    $found = { %{$entry} };
                    next if $change eq 'delete';
                    $entry->{state} = $change eq 'hide' ? 'hidden' : 'shown';
                }
                $counts{ $entry->{state} }++;
                $out .= pq_frame( gb_entry_payload($entry) );
            }
            return if !$found;
            pq_replace_file( $file, $out );
            gb_store_counts( $file, \%counts );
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

# Page numbers: ($page, $pages) for $count items, $per to a page.
sub gb_page_numbers {
    my ( $count, $page, $per ) = @_;
    my $pages = int( ( $count + $per - 1 ) / $per ) || 1;
    $page = 1      if !$page || $page < 1;
    $page = $pages if $page > $pages;
    return ( $page, $pages );
}

# One page of the entries in the given states (one name or a list ref),
# newest first, read from the end of the file: (\@entries, $page, $pages,
# $count). Only the records up to the end of that page are read, so the
# first pages cost the same however big the book grows.
sub gb_page_in_state {
    my ( $file, $states, $page, $per ) = @_;
    my %want = map { $_ => 1 } ref $states ? @{$states} : $states;
    $per = 10 if !$per || $per < 1;
    my $counts = gb_counts($file);
    my $count  = 0;
    $count += $counts->{$_} || 0 for keys %want;
    my $pages;
    ( $page, $pages ) = gb_page_numbers( $count, $page, $per );
    my $skip = ( $page - 1 ) * $per;
    my @list;
    pq_read_lines_backwards(
        $file,
        sub {
            my ($line) = @_;
            my $s = gb_line_state($line);
            return 1 if !defined $s || !$want{$s};
            return 1 if $skip-- > 0;
            my $entry = gb_parse_line($line);
            push @list, $entry if $entry;
            return @list < $per;
        }
    );
    return ( \@list, $page, $pages, $count );
}

# The entry with the given id, looked for from the newest (a link in a
# notification mail is usually to a recent one); undef when there is none.
sub gb_find_entry {
    my ( $file, $id ) = @_;
    my $found;
    pq_read_lines_backwards(
        $file,
        sub {
            my ($line) = @_;
            return 1 if index( $line, "$id\t" ) != 0;
            $found = gb_parse_line($line);
            return !$found;
        }
    );
    return $found;
}

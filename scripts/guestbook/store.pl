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
# needs only the newest records, not all of them; and "entries.index"
# finds the older pages by position: its first line is the file's inode,
# then one line "<offset> <shown> <pending> <hidden>" every
# $GB_INDEX_EVERY records, the offset where a record starts and the
# records of each state before it. Appends leave those lines true; a
# rewrite makes a new file (a new inode), and the index is made again the
# next time an older page is read. Records added since its last line are
# indexed by the reader that finds more than a few of them.

my @GB_FIELDS      = qw(id time state name email homepage comment);
my $GB_INDEX_EVERY = 128;
my %GB_STATES      = map { $_ => 1 } qw(shown hidden pending);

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
# newest first: (\@entries, $page, $pages, $count). The first pages are
# read from the end of the file; an older one from the nearest position
# in the index before it. Either way only a page's worth of records and
# at most $GB_INDEX_EVERY more are read, so every page costs about the
# same however big the book grows.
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

    if ( $skip > 2 * $GB_INDEX_EVERY ) {
        my $list = gb_page_by_index( $file, \%want, $count - $skip - $per, $count - $skip - 1 );
        return ( $list, $page, $pages, $count ) if $list;
    }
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

sub gb_index_file {
    my ($file) = @_;
    return "$file.index";
}

# The index lines as [offset, shown, pending, hidden], brought up to date
# with the file (see the top); undef when the file cannot be read.
sub gb_index {
    my ($file) = @_;
    open my $fh, '<:raw', $file or return;
    my ( $inode, $size ) = ( stat $fh )[ 1, 7 ];
    my ( $head, @lines ) = split /\n/, pq_read_file( gb_index_file($file) );
    my @points;
    if ( defined $head && $head eq $inode ) {
        for my $line (@lines) {
            my @p = $line =~ /\A([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+)\z/ or last;
            last if @points && $p[0] <= $points[-1][0] || $p[0] > $size;
            push @points, \@p;
        }
    }
    @points = ( [ 0, 0, 0, 0 ] ) if !@points || $points[0][0] != 0;
    return \@points              if $size - $points[-1][0] < 64 * 1024;

    # More than a few records since the last line: index them.
    my ( $at, @n ) = @{ $points[-1] };
    my $added = 0;
    seek $fh, $at, 0;
    while ( defined( my $line = <$fh> ) ) {
        last if $line !~ /\n\z/;
        if ( ( $n[0] + $n[1] + $n[2] ) % $GB_INDEX_EVERY == 0 && $at > $points[-1][0] ) {
            push @points, [ $at, @n ];
            $added++;
        }
        $at += length $line;
        chop $line;
        my $state = gb_line_state($line);
        $n[ $state eq 'shown' ? 0 : $state eq 'pending' ? 1 : 2 ]++ if defined $state;
    }
    close $fh;
    if ($added) {
        eval {
            pq_with_lock(
                gb_index_file($file),
                sub {
                    pq_replace_file( gb_index_file($file),
                        join q{}, "$inode\n", map {"@{$_}\n"} @points );
                }
            );
            1;
        } or pq_log('entry index not saved');
    }
    return \@points;
}

# The entries in %$want numbered $lo to $hi (from the oldest, 0 first),
# newest first, read forward from the last index line before $lo; undef
# when the index cannot help (the caller reads from the end instead).
sub gb_page_by_index {
    my ( $file, $want, $lo, $hi ) = @_;
    $lo = 0 if $lo < 0;
    my $points = gb_index($file) or return;
    my @states = qw(shown pending hidden);
    my $before = sub {
        my ($p) = @_;
        my $n = 0;
        $n += $want->{ $states[$_] } ? $p->[ $_ + 1 ] : 0 for 0 .. 2;
        return $n;
    };
    my ( $low, $high ) = ( 0, $#{$points} );
    while ( $low < $high ) {
        my $mid = int( ( $low + $high + 1 ) / 2 );
        if   ( $before->( $points->[$mid] ) <= $lo ) { $low  = $mid }
        else                                         { $high = $mid - 1 }
    }
    my $start = $points->[$low];
    open my $fh, '<:raw', $file or return;
    if ( $start->[0] > 0 ) {

        # An index line must point just past a line feed, or it is not this
        # file's: then read from the end.
        my $byte = q{};
        seek $fh, $start->[0] - 1, 0;
        read $fh, $byte, 1;
        return if $byte ne "\n";
    }
    seek $fh, $start->[0], 0;
    my $n = $before->($start);
    my @list;
    while ( $n <= $hi && defined( my $line = <$fh> ) ) {
        last if $line !~ /\n\z/;
        chop $line;
        my $state = gb_line_state($line);
        next if !defined $state || !$want->{$state};
        if ( $n++ >= $lo ) {
            my $entry = gb_parse_line($line);
            push @list, $entry if $entry;
        }
    }
    close $fh;
    return [ reverse @list ];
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

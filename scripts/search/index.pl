use strict;
use warnings;
use Fcntl qw(SEEK_SET O_RDONLY);

# The search index: one file holding a header line, a table of the pages
# (path, size, modification time, title and where their text lies), the
# folded (lower-case) text of every page separated by NUL bytes, and the
# page texts as shown in snippets. A query reads the table and the folded
# text and nothing else; snippets read only the texts of the pages shown.
# The index is replaced as a whole by a rename, so a reader always sees one
# complete generation.

my $srch_index_magic = 'PQSEARCH1';

# Reads an index from a file, or from a reference to its bytes. Returns
# undef when it is missing, damaged or made for another main folder (the
# caller then builds a new one).
sub srch_index_load {
    my ( $source, $main ) = @_;
    my $fh;
    if ( ref $source ) {
        open $fh, '<', $source or return;
    }
    else {
        open $fh, '<:raw', $source or return;
    }
    my $head = <$fh>;
    return
        if !defined $head || $head !~ /\A\Q$srch_index_magic\E\t([^\t]*)\t(\d+)\t(\d+)\t(\d+)\n\z/;
    my ( $stored_main, $meta_len, $fold_len, $text_len ) = ( pq_unescape_field($1), $2, $3, $4 );
    return if defined $main && $stored_main ne $main;
    my ( $meta, $fold ) = ( q{}, q{} );
    return if srch_read_exact( $fh, \$meta, $meta_len ) != $meta_len;
    return if srch_read_exact( $fh, \$fold, $fold_len ) != $fold_len;
    my $text_base = length($head) + $meta_len + $fold_len;
    my $size      = ref $source ? length ${$source} : -s $fh;
    return if !defined $size || $size != $text_base + $text_len;
    my ( @docs, %by_rel );

    for my $line ( split /\n/, $meta ) {
        my @f = split /\t/, $line, -1;
        return if @f != 9;
        my %doc;
        @doc{qw(rel size mtime kind fold_off fold_len text_off text_len title)} = @f;
        $doc{rel}   = pq_unescape_field( $doc{rel} );
        $doc{title} = pq_unescape_field( $doc{title} );
        return
            if $doc{fold_off} + $doc{fold_len} > $fold_len
            || $doc{text_off} + $doc{text_len} > $text_len;
        push @docs, \%doc;
        $by_rel{ $doc{rel} } = \%doc;
    }
    return {
        main      => $stored_main,
        docs      => \@docs,
        by_rel    => \%by_rel,
        fold      => \$fold,
        fh        => $fh,
        text_base => $text_base,
    };
}

sub srch_read_exact {
    my ( $fh, $buf, $want ) = @_;
    my $got = 0;
    while ( $got < $want ) {
        my $n = read $fh, ${$buf}, $want - $got, $got;
        last if !$n;
        $got += $n;
    }
    return $got;
}

# The stored text of one page, as characters.
sub srch_index_text {
    my ( $index, $doc ) = @_;
    my $buf = q{};
    seek $index->{fh}, $index->{text_base} + $doc->{text_off}, SEEK_SET or return q{};
    srch_read_exact( $index->{fh}, \$buf, $doc->{text_len} );
    my $text = pq_decode_utf8($buf);
    return defined $text ? $text : q{};
}

# True when the index lists exactly the files of the walk with the same
# sizes and modification times.
sub srch_index_is_current {
    my ( $index, $walk ) = @_;
    return 0 if !$index;
    my $by_rel = $index->{by_rel};
    return 0 if keys %{$by_rel} != keys %{$walk};
    while ( my ( $rel, $st ) = each %{$walk} ) {
        my $doc = $by_rel->{$rel};
        if ( !$doc || $doc->{size} ne $st->[0] || $doc->{mtime} ne $st->[1] ) {
            keys %{$walk};    # reset the iterator
            return 0;
        }
    }
    return 1;
}

# Writes a new index for the files of the walk to the handle $out. Pages
# unchanged since $old (same size and time) are copied from it; the others
# are read again. Returns the number of pages read from disk.
sub srch_index_write {
    my (%arg) = @_;
    my ( $out, $plan, $walk, $old, $max_bytes ) = @arg{qw(out plan walk old max_bytes)};
    my ( $meta, $fold, $text ) = ( q{}, q{}, q{} );
    my $reread = 0;
    for my $rel ( sort keys %{$walk} ) {
        my ( $size, $mtime, $kind ) = @{ $walk->{$rel} };
        my $prev = $old ? $old->{by_rel}{$rel} : undef;
        my ( $title, $fold_part, $text_part );
        if ( $prev && $prev->{size} eq $size && $prev->{mtime} eq $mtime && $prev->{kind} eq $kind )
        {
            $title     = $prev->{title};
            $fold_part = substr ${ $old->{fold} }, $prev->{fold_off}, $prev->{fold_len};
            $text_part = q{};
            seek $old->{fh}, $old->{text_base} + $prev->{text_off}, SEEK_SET
                and srch_read_exact( $old->{fh}, \$text_part, $prev->{text_len} );
        }
        else {
            $reread++;
            my $path  = $plan->{main} eq '/' ? "/$rel" : "$plan->{main}/$rel";
            my $bytes = srch_read_page( $path, $max_bytes );
            if ( !defined $bytes ) {
                warn "search: cannot read $path: $!\n";
                ( $title, $fold_part, $text_part, $kind ) = ( q{}, q{}, q{}, 'unreadable' );
            }
            else {
                my ($name) = $rel =~ m{([^/]+)\z};
                my $plain;
                ( $title, $plain ) = srch_extract( $bytes, $kind, $name );
                $fold_part = pq_encode_utf8( lc "$title\n$plain" );
                $text_part = pq_encode_utf8($plain);
            }
        }
        $meta .= join( "\t",
            pq_escape_field($rel), $size,              $mtime,
            $kind,                 length($fold),      length($fold_part),
            length($text),         length($text_part), pq_escape_field($title) )
            . "\n";
        $fold .= $fold_part . "\0";
        $text .= $text_part;
    }
    my $head = join( "\t",
        $srch_index_magic, pq_escape_field( $plan->{main} ),
        length($meta),     length($fold), length($text) )
        . "\n";
    print {$out} $head, $meta, $fold, $text or die "search: cannot write the index: $!\n";
    return $reread;
}

# The walk saw a regular file; refusing to follow a link here keeps a page
# swapped for a link since then out of the index too.
my $srch_nofollow = eval { Fcntl::O_NOFOLLOW() } || 0;

sub srch_read_page {
    my ( $path, $max_bytes ) = @_;
    sysopen my $fh, $path, O_RDONLY | $srch_nofollow or return;
    binmode $fh;
    my $buf = q{};
    srch_read_exact( $fh, \$buf, $max_bytes );
    close $fh;
    return $buf;
}

use strict;
use warnings;
use Fcntl qw(LOCK_EX LOCK_NB SEEK_SET O_RDONLY O_RDWR O_WRONLY O_CREAT O_TRUNC);

# The search index, in the data folder:
#
#   index  the pages as they were at the last full build: a fixed-size head,
#          then each page's texts (its matching form, description and text
#          as shown), the postings (for each word, the numbers of the pages
#          that hold it, each as a BER number and a byte: how often, up to
#          20, plus 32 when in the title), the word list in sorted blocks with a small
#          table of the blocks, the page table and its line offsets.
#   delta  what changed since: the pages of the index now gone or changed,
#          and the changed and new pages with postings of their own. Small,
#          so rewriting it for one changed page costs little; when it grows
#          past a share of the site, the index is built again instead.
#
# A query reads the head, the table of blocks, one block and the postings of
# each word, the delta, and the texts of the pages it shows: never every
# page. Both files are written to a temporary file and renamed, under the
# lock of the index, so a reader sees one whole generation; a delta names
# the generation of the index it belongs to and is ignored with any other.

my $srch_index_magic = 'PQSEARCH2';
my $srch_delta_magic = 'PQSEARCHD3';
my $srch_head_size   = 1024;
my $srch_block_words = 64;

# Counts of the work done by queries, for the tests of their cost.
my %srch_work;

sub srch_work { return \%srch_work }

sub srch_read_exact {
    my ( $fh, $buf, $want ) = @_;
    ${$buf} = q{};
    my $got = 0;
    while ( $got < $want ) {
        my $n = read $fh, ${$buf}, $want - $got, $got;
        last if !$n;
        $got += $n;
    }
    return $got;
}

sub srch_read_at {
    my ( $fh, $offset, $length ) = @_;
    my $buf = q{};
    return if !seek $fh, $offset, SEEK_SET;
    return if srch_read_exact( $fh, \$buf, $length ) != $length;
    return $buf;
}

# The index of $dir for the main folder $main, with its delta, or undef
# when it is missing, damaged or made for another folder (the caller then
# builds a new one).
sub srch_index_open {
    my ( $dir, $main ) = @_;
    for my $attempt ( 1, 2 ) {
        my $index = srch_base_open( "$dir/index", $main ) or return;
        my $state = srch_delta_attach( $index, "$dir/delta" );
        return $index if $state eq 'ok';
        return        if $state eq 'damaged';

        # A delta of another generation: the index was just rebuilt (the
        # delta is stale and goes) or is about to be (look once more).
        return $index if $attempt == 2;
    }
    return;
}

sub srch_base_open {
    my ( $path, $main ) = @_;
    sysopen my $fh, $path, O_RDONLY or return;
    binmode $fh;
    my $head = srch_read_at( $fh, 0, $srch_head_size );
    return if !defined $head;
    my @f = split /\t/, substr( $head, 0, index( $head, "\n" ) ), -1;
    return if @f != 10 || $f[0] ne $srch_index_magic || grep { !/\A[0-9]+\z/ } @f[ 3 .. 9 ];
    my %index;
    @index{qw(gen main ndocs docs_off docs_len didx_off top_off top_len size)} = @f[ 1 .. 9 ];
    $index{main} = pq_unescape_field( $index{main} );
    return if defined $main && $index{main} ne $main;
    my $size = -s $fh;
    return
           if !defined $size
        || $size != $index{size}
        || $index{didx_off} + 4 * ( $index{ndocs} + 1 ) != $size
        || $index{docs_off} + $index{docs_len} > $size
        || $index{top_off} + $index{top_len} > $size;
    $index{fh}     = $fh;
    $index{file}   = $path;
    $index{pid}    = $$;
    $index{doc}    = {};
    $index{dead}   = {};
    $index{ddocs}  = [];
    $index{dwords} = "\n";
    $index{sig}    = $index{gen};
    return \%index;
}

# Returns 'ok' (attached, or there is none), 'other' (another generation's)
# or 'damaged'.
sub srch_delta_attach {
    my ( $index, $path ) = @_;
    sysopen my $fh, $path, O_RDONLY or return 'ok';
    binmode $fh;
    my $head = <$fh>;
    return 'damaged' if !defined $head;
    my @f = split /\t/, $head, -1;
    return 'damaged' if @f != 8 || $f[0] ne $srch_delta_magic;
    return 'other'   if $f[1] ne $index->{gen};
    chomp $f[7];
    return 'damaged' if grep { !/\A[0-9]+\z/ } @f[ 2 .. 6 ];
    my ( undef, undef, $ndead, $ndocs, $docs_len, $dict_len, $texts_len, $stamp ) = @f;
    return 'damaged' if $stamp !~ /\A[0-9a-f.]+\z/;
    my $dead_line = <$fh>;
    return 'damaged' if !defined $dead_line || $dead_line !~ /\A([0-9,]*)\n\z/;
    my @dead = split /,/, $1;
    return 'damaged' if @dead != $ndead;
    my ( $docs, $words ) = ( q{}, q{} );
    return 'damaged'
        if srch_read_exact( $fh, \$docs,  $docs_len ) != $docs_len
        || srch_read_exact( $fh, \$words, $dict_len ) != $dict_len;
    my $texts_off = length($head) + length($dead_line) + $docs_len + $dict_len;
    return 'damaged' if ( -s $fh ) != $texts_off + $texts_len;
    my @ddocs;

    for my $line ( split /\n/, $docs ) {
        my $doc = srch_doc_from_line( $line, 1 ) or return 'damaged';
        return 'damaged' if $doc->{off} + $doc->{clen} + $doc->{dlen} + $doc->{tlen} > $texts_len;
        $doc->{off} += $texts_off;
        $doc->{id} = $index->{ndocs} + @ddocs;
        @{$doc}{qw(fh file pid)} = ( $fh, $path, $$ );
        push @ddocs, $doc;
    }
    return 'damaged' if @ddocs != $ndocs;
    $index->{dead}{$_} = 1 for @dead;
    $index->{ddocs}    = \@ddocs;
    $index->{dwords}   = "\n$words";
    $index->{dfh}      = $fh;
    $index->{sig}      = "$index->{gen}:$stamp";
    return 'ok';
}

my @srch_doc_fields = qw(rel size mtime kind title off clen dlen tlen);

sub srch_doc_from_line {
    my ( $line, $with_key ) = @_;
    my @f = split /\t/, $line, -1;
    return if @f != @srch_doc_fields + ( $with_key ? 1 : 0 );
    my %doc;
    @doc{@srch_doc_fields} = @f;
    $doc{key} = $f[-1] if $with_key;
    return if grep { !/\A[0-9]+\z/ } @doc{qw(off clen dlen tlen)};
    $doc{rel}   = pq_unescape_field( $doc{rel} );
    $doc{title} = pq_unescape_field( $doc{title} );
    return \%doc;
}

sub srch_doc_line {
    my ( $doc, $key ) = @_;
    return join( "\t",
        pq_escape_field( $doc->{rel} ),
        @{$doc}{qw(size mtime kind)},
        pq_escape_field( $doc->{title} ),
        @{$doc}{qw(off clen dlen tlen)},
        defined $key ? $key : () )
        . "\n";
}

# One page of the index or of its delta, by number.
sub srch_index_doc {
    my ( $index, $id ) = @_;
    return $index->{ddocs}[ $id - $index->{ndocs} ] if $id >= $index->{ndocs};
    return $index->{doc}{$id}                       if $index->{doc}{$id};
    my $pair = srch_read_at( $index->{fh}, $index->{didx_off} + 4 * $id, 8 ) or return;
    my ( $from, $to ) = unpack 'NN', $pair;
    my $line = srch_read_at( $index->{fh}, $index->{docs_off} + $from, $to - $from - 1 );
    my $doc  = defined $line ? srch_doc_from_line($line) : undef;
    die "search: the index is damaged at page $id\n" if !$doc;
    $doc->{id} = $id;
    @{$doc}{qw(fh file pid)} = @{$index}{qw(fh file pid)};
    $doc->{key} = 2 * $id + 1;
    return $index->{doc}{$id} = $doc;
}

# Every page the index holds now, by path (the gone ones left out), as
# [number, size, mtime, kind]: what finding the changed pages needs, read
# from the page table in one pass.
sub srch_index_pages {
    my ($index) = @_;
    my %pages;
    my $table = srch_read_at( $index->{fh}, $index->{docs_off}, $index->{docs_len} );
    die "search: cannot read the index's page table\n" if !defined $table;
    my ( $id, $dead ) = ( 0, $index->{dead} );
    for my $line ( split /\n/, $table ) {
        my ( $rel, $size, $mtime, $kind ) = split /\t/, $line, 5;
        $rel         = pq_unescape_field($rel)       if index( $rel, '\\' ) >= 0;
        $pages{$rel} = [ $id, $size, $mtime, $kind ] if !$dead->{$id};
        $id++;
    }
    die "search: the index's page table is damaged\n" if $id != $index->{ndocs};
    $pages{ $_->{rel} } = [ @{$_}{qw(id size mtime kind)} ] for @{ $index->{ddocs} };
    return \%pages;
}

# The stored texts of a page as characters: its matching form, and its
# description and text as shown.
sub srch_index_canon {
    my ( $index, $doc ) = @_;
    my $bytes = srch_read_at( $doc->{fh}, $doc->{off}, $doc->{clen} );
    $bytes = q{} if !defined $bytes;
    $srch_work{text_bytes} += length $bytes;
    utf8::decode($bytes);
    return $bytes;
}

sub srch_index_texts {
    my ( $index, $doc ) = @_;
    if ( $doc->{mem} ) {
        my ( $desc, $text ) = @{ $doc->{mem} };
        utf8::decode($desc);
        utf8::decode($text);
        return ( $desc, $text );
    }
    my $bytes = srch_read_at( $doc->{fh}, $doc->{off} + $doc->{clen}, $doc->{dlen} + $doc->{tlen} );
    $bytes = q{} if !defined $bytes;
    my ( $desc, $text ) = ( substr( $bytes, 0, $doc->{dlen} ), substr $bytes, $doc->{dlen} );
    utf8::decode($desc);
    utf8::decode($text);
    return ( $desc, $text );
}

# The postings of one word (its matching form) in the index: where it is
# kept, as [offset, length] or undef, plus the delta's list as text.
sub srch_index_entry {
    my ( $index, $word ) = @_;
    utf8::encode($word);
    if ( !$index->{top} ) {
        my $top = srch_read_at( $index->{fh}, $index->{top_off}, $index->{top_len} );
        die "search: cannot read the index's word table\n" if !defined $top;
        $index->{top} = [ map { [ split /\t/ ] } split /\n/, $top ];
    }
    my $top = $index->{top};
    my ( $lo, $hi ) = ( 0, $#{$top} );
    my $base;
    if ( @{$top} && $top->[0][0] le $word ) {
        while ( $lo < $hi ) {
            my $mid = int( ( $lo + $hi + 1 ) / 2 );
            if   ( $top->[$mid][0] le $word ) { $lo = $mid }
            else                              { $hi = $mid - 1 }
        }
        my $block = srch_read_at( $index->{fh}, $top->[$lo][1], $top->[$lo][2] );
        die "search: cannot read the index's words\n" if !defined $block;
        $block = "\n$block";
        my $at = index $block, "\n$word\t";
        if ( $at >= 0 ) {
            my $end = index $block, "\n", $at + 1;
            my ( undef, $off, $len ) = split /\t/, substr $block, $at + 1, $end - $at - 1;
            $base = [ $off, $len ];
        }
    }
    my $delta = q{};
    my $at    = index $index->{dwords}, "\n$word\t";
    if ( $at >= 0 ) {
        my $from = $at + 2 + length $word;
        $delta = substr $index->{dwords}, $from, index( $index->{dwords}, "\n", $from ) - $from;
    }
    return { base => $base, delta => $delta, size => ( $base ? $base->[1] : 0 ) + length $delta };
}

# The pages an entry names: page number => value (count, plus 32 when the
# word is in the title).
sub srch_index_postings {
    my ( $index, $entry ) = @_;
    my %hits;
    if ( $entry->{base} ) {
        my $bytes = srch_read_at( $index->{fh}, @{ $entry->{base} } );
        die "search: cannot read the index's postings\n" if !defined $bytes;
        my $dead = $index->{dead};
        my @v    = unpack 'w*', $bytes;
        for ( my $i = 0; $i < @v; $i += 2 ) {
            $hits{ $v[$i] } = $v[ $i + 1 ] if !$dead->{ $v[$i] };
        }
        $srch_work{postings} += @v / 2;
    }
    for my $pair ( split /,/, $entry->{delta} ) {
        my ( $id, $value ) = split /:/, $pair;
        $hits{$id} = $value;
        $srch_work{postings}++;
    }
    return \%hits;
}

# The numbers of the pages below the folder $prefix (ending in "/"), as a
# range of the index's pages (kept in path order) and a list from the delta.
sub srch_index_below {
    my ( $index, $prefix ) = @_;
    my $after = $prefix;
    substr( $after, -1 ) = chr( 1 + ord substr $after, -1 );
    my @range = map { srch_index_lower_bound( $index, $_ ) } $prefix, $after;
    my @delta = map { $_->{id} } grep { index( $_->{rel}, $prefix ) == 0 } @{ $index->{ddocs} };
    return ( @range, \@delta );
}

sub srch_index_lower_bound {
    my ( $index, $rel ) = @_;
    my ( $lo,    $hi )  = ( 0, $index->{ndocs} );
    while ( $lo < $hi ) {
        my $mid = int( ( $lo + $hi ) / 2 );
        if   ( srch_index_doc( $index, $mid )->{rel} lt $rel ) { $lo = $mid + 1 }
        else                                                   { $hi = $mid }
    }
    return $lo;
}

# ---- writing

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

# The handle to read a stored page with: the index's own in the process
# that opened it; a process of the build opens the file for itself, since
# processes sharing one handle share its reading position.
my %srch_own_fh;

sub srch_stored_fh {
    my ($doc) = @_;
    return $doc->{fh} if $doc->{pid} == $$;
    my $key = "$$\0$doc->{file}";
    if ( !$srch_own_fh{$key} ) {
        sysopen my $fh, $doc->{file}, O_RDONLY or die "search: cannot read $doc->{file}: $!\n";
        binmode $fh;
        $srch_own_fh{$key} = $fh;
    }
    return $srch_own_fh{$key};
}

# The texts and word counts of one page, read from disk or copied from the
# index: the page's fields with its title, canon, desc and text (all
# bytes), their lengths, and words => { word => value as one byte }.
sub srch_page_record {
    my ( $plan,  $page,  $max_bytes ) = @_;
    my ( $rel,   $kind,  $from )      = @{$page}{qw(rel kind from)};
    my ( $title, $canon, $desc, $text );
    if ($from) {
        my $bytes = srch_read_at( srch_stored_fh($from), $from->{off},
            $from->{clen} + $from->{dlen} + $from->{tlen} );
        die "search: cannot read the index's texts\n" if !defined $bytes;
        $title = $from->{title};
        $canon = substr $bytes, 0, $from->{clen};
        $desc  = substr $bytes, $from->{clen}, $from->{dlen};
        $text  = substr $bytes, $from->{clen} + $from->{dlen};
        utf8::decode($canon);
    }
    else {
        my $path  = $plan->{main} eq '/' ? "/$rel" : "$plan->{main}/$rel";
        my $bytes = srch_read_page( $path, $max_bytes );
        if ( !defined $bytes ) {
            warn "search: cannot read $path: $!\n";
            ( $title, $canon, $desc, $text, $kind ) = ( q{}, q{}, q{}, q{}, 'unreadable' );
        }
        else {
            my ($name) = $rel =~ m{([^/]+)\z};
            ( $title, $text, $desc ) = srch_extract( $bytes, $kind, srch_decode_bytes($name) );
            $canon = srch_canon($title) . "\n" . srch_canon($desc) . "\n" . srch_canon($text);
            utf8::encode($_) for $title, $desc, $text;
        }
    }

    # Each word's value as one byte: its count up to 20, plus 32 when it is
    # in the title. The words are kept as UTF-8 bytes.
    my %words;
    $words{$_}++ for split /[\W_]+/, $canon;
    delete $words{q{}};
    $_ = chr( $_ > 20 ? 20 : $_ ) for values %words;
    my $title_end = index $canon, "\n";
    for my $word ( split /[\W_]+/, substr $canon, 0, $title_end < 0 ? 0 : $title_end ) {
        $words{$word} = chr( 32 + ord $words{$word} )
            if exists $words{$word} && ord $words{$word} < 32;
    }
    if ( $canon =~ /[^\x00-\x7f]/ ) {
        for my $word ( grep {/[^\x00-\x7f]/} keys %words ) {
            my $bytes = $word;
            utf8::encode($bytes);
            $words{$bytes} = delete $words{$word};
        }
    }
    utf8::encode($canon);
    return {
        %{$page},
        title => $title,
        canon => $canon,
        desc  => $desc,
        text  => $text,
        kind  => $kind,
        words => \%words,
        clen  => length $canon,
        dlen  => length $desc,
        tlen  => length $text,
    };
}

sub srch_open_new {
    my ($path) = @_;
    unlink $path;
    sysopen my $fh, $path, O_WRONLY | O_CREAT | O_TRUNC | $srch_nofollow,
        0600
        or pq_fail(
        500,
        'The script could not save its data. Please tell the site owner.',
        "create $path: $!"
        );
    binmode $fh;
    return $fh;
}

sub srch_put {
    my ( $fh, $path, @bytes ) = @_;
    return if print {$fh} @bytes;
    my $error = "$!";
    close $fh;
    unlink $path;
    pq_fail(
        500,
        'The script could not save its data. Please tell the site owner.',
        "write $path: $error"
    );
    return;
}

sub srch_finish_file {
    my ( $fh, $tmp, $path ) = @_;
    my $error = close($fh) ? q{} : "close $tmp: $!";
    $error = "rename $tmp to $path: $!" if $error eq q{} && !rename $tmp, $path;
    return if $error eq q{};
    unlink $tmp;
    pq_fail( 500, 'The script could not save its data. Please tell the site owner.', $error );
    return;
}

# Pages in one part of a new index: what one process holds in memory at a
# time while it takes them apart.
my $srch_part_pages = 2000;

# Writes the records of pages $first .. $last to $part: a head with the
# lengths of the three sections, the pages' texts (written as they are
# read), their lines of the page table (offsets from the start of these
# texts), and the postings of their words sorted by word, each as
# "word<TAB>length<LF>bytes".
sub srch_build_part {
    my ( $part, $plan, $pages, $first, $last, $max_bytes ) = @_;
    my $fh = srch_open_new($part);
    srch_put( $fh, $part, q{ } x 64 );
    my ( $texts_len, $table, %post ) = ( 0, q{} );
    for my $id ( $first .. $last ) {
        my $doc = srch_page_record( $plan, $pages->[$id], $max_bytes );
        $doc->{off} = $texts_len;
        srch_put( $fh, $part, $doc->{canon}, $doc->{desc}, $doc->{text} );
        $texts_len += $doc->{clen} + $doc->{dlen} + $doc->{tlen};
        $table .= srch_doc_line($doc);
        my $num = pack 'w', $id;
        while ( my ( $word, $value ) = each %{ $doc->{words} } ) {
            $post{$word} .= $num . $value;
        }
    }
    srch_put( $fh, $part, $table );
    my $post_len = 0;
    for my $word ( sort keys %post ) {
        my $bytes = delete $post{$word};
        my $line  = "$word\t" . length($bytes) . "\n";
        srch_put( $fh, $part, $line, $bytes );
        $post_len += length($line) + length $bytes;
    }
    seek $fh, 0, SEEK_SET or die "search: cannot write $part: $!\n";
    srch_put( $fh, $part, sprintf "%-63s\n", join "\t", $texts_len, length $table, $post_len );
    close $fh or die "search: cannot write $part: $!\n";
    return;
}

# Builds the parts of a new index ($srch_part_pages pages each, or
# $per_process), in up to eight processes (one per 500 pages, or per
# $per_process) where the system allows, else here one after the other.
# Returns the part files in page order.
sub srch_build_parts {
    my ( $path, $plan, $pages, $max_bytes, $per_process ) = @_;
    my $per_part
        = $per_process && $per_process < $srch_part_pages ? $per_process : $srch_part_pages;
    my $count = int( ( @{$pages} + $per_part - 1 ) / $per_part ) || 1;
    my @parts;
    for my $n ( 0 .. $count - 1 ) {
        my $last = ( $n + 1 ) * $per_part - 1;
        push @parts, [ "$path.part$n", $n * $per_part, $last > $#{$pages} ? $#{$pages} : $last ];
    }
    my $procs = int( @{$pages} / ( $per_process || 500 ) );
    $procs = 8      if $procs > 8;
    $procs = @parts if $procs > @parts;
    if ( $procs >= 2 ) {
        my @pids;
        for my $k ( 0 .. $procs - 1 ) {
            my $pid = fork;
            last if !defined $pid;
            if ( !$pid ) {
                require POSIX;
                my $ok = eval {
                    for ( my $n = $k; $n < @parts; $n += $procs ) {
                        srch_build_part( $parts[$n][0], $plan, $pages, @{ $parts[$n] }[ 1, 2 ],
                            $max_bytes );
                    }
                    1;
                };
                warn "search: building part $k: $@" if !$ok;
                POSIX::_exit( $ok ? 0 : 1 );
            }
            push @pids, $pid;
        }
        my $good = @pids == $procs;
        for my $pid (@pids) {
            waitpid $pid, 0;
            $good = 0 if $?;
        }
        return map { $_->[0] } @parts if $good;
        unlink map { $_->[0] } @parts;
    }
    srch_build_part( $_->[0], $plan, $pages, @{$_}[ 1, 2 ], $max_bytes ) for @parts;
    return map { $_->[0] } @parts;
}

# The next word of a part's postings and its bytes, or () at their end.
sub srch_part_next {
    my ($in) = @_;
    return if $in->{left} <= 0;
    my $line = readline $in->{fh};
    die "search: $in->{file} is cut short\n"
        if !defined $line || $line !~ /\A([^\t]+)\t([0-9]+)\n\z/;
    my ( $word, $len ) = ( $1, $2 );
    my $bytes = q{};
    srch_read_exact( $in->{fh}, \$bytes, $len ) == $len or die "search: $in->{file} is cut short\n";
    $in->{left} -= length($line) + $len;
    return ( $word, $bytes );
}

# Writes a whole new index of the pages in @{$pages} (sorted by path, each
# { rel, size, mtime, kind, from => stored page or undef }) as $path.
# Returns the number of pages read from disk. The parts are joined in page
# order, their postings merged word by word as they are read, so that the
# memory it takes does not grow with the site's words times its pages.
sub srch_build_index {
    my (%arg) = @_;
    my ( $path, $plan, $pages, $max_bytes ) = @arg{qw(path plan pages max_bytes)};
    my $tmp = "$path.tmp";
    my $fh  = srch_open_new($tmp);
    srch_put( $fh, $tmp, q{ } x $srch_head_size );
    my $at = $srch_head_size;
    my ( $table, @line_at, @in ) = (q{});
    my $read = grep { !$_->{from} } @{$pages};

    for my $part ( srch_build_parts( $path, $plan, $pages, $max_bytes, $arg{per_process} ) ) {
        sysopen my $pfh, $part, O_RDONLY or die "search: cannot read $part: $!\n";
        binmode $pfh;
        my $head = q{};
        srch_read_exact( $pfh, \$head, 64 );
        my ( $texts_len, $table_len, $post_len ) = $head =~ /\A([0-9]+)\t([0-9]+)\t([0-9]+) *\n\z/;
        die "search: $part is damaged\n" if !defined $post_len;
        my $base = $at;
        my $buf  = q{};

        for ( my $left = $texts_len; $left > 0; $left -= length $buf ) {
            srch_read_exact( $pfh, \$buf, $left < 1_048_576 ? $left : 1_048_576 )
                or die "search: $part is cut short\n";
            srch_put( $fh, $tmp, $buf );
        }
        $at += $texts_len;
        srch_read_exact( $pfh, \$buf, $table_len ) == $table_len
            or die "search: $part is cut short\n";
        for my $line ( split /\n/, $buf ) {
            my @f = split /\t/, $line, -1;
            $f[5] += $base;
            push @line_at, length $table;
            $table .= join( "\t", @f ) . "\n";
        }
        unlink $part;
        my $reader = { fh => $pfh, file => $part, left => $post_len };
        @{$reader}{qw(word bytes)} = srch_part_next($reader);
        push @in, $reader;
    }
    push @line_at, length $table;
    my ( $blocks, $block, $top, $count ) = ( q{}, q{}, q{}, 0 );
    while ( my @live = grep { defined $_->{word} } @in ) {
        my $word = $live[0]{word};
        for my $reader (@live) {
            $word = $reader->{word} if $reader->{word} lt $word;
        }
        my $bytes = q{};
        for my $reader ( grep { $_->{word} eq $word } @live ) {
            $bytes .= $reader->{bytes};
            @{$reader}{qw(word bytes)} = srch_part_next($reader);
        }
        srch_put( $fh, $tmp, $bytes );
        $top   .= "$word\t" if $block eq q{};
        $block .= "$word\t$at\t" . length($bytes) . "\n";
        $at += length $bytes;
        if ( ++$count % $srch_block_words == 0 ) {
            $top    .= length($blocks) . "\t" . length($block) . "\n";
            $blocks .= $block;
            $block = q{};
        }
    }
    close $_->{fh} for @in;
    if ( $block ne q{} ) {
        $top    .= length($blocks) . "\t" . length($block) . "\n";
        $blocks .= $block;
    }

    # The block offsets above are relative to the start of the blocks.
    my $blocks_off = $at;
    $top =~ s/^([^\t]*)\t([0-9]+)\t/"$1\t" . ( $blocks_off + $2 ) . "\t"/gme;
    srch_put( $fh, $tmp, $blocks, $top, $table, pack 'N*', @line_at );
    my $top_off  = $blocks_off + length $blocks;
    my $docs_off = $top_off + length $top;
    my $didx_off = $docs_off + length $table;
    my $size     = $didx_off + 4 * @line_at;
    my $gen      = defined $arg{gen} ? $arg{gen} : srch_new_stamp();
    my $head     = join "\t", $srch_index_magic, $gen, pq_escape_field( $plan->{main} ),
        scalar @{$pages}, $docs_off, length $table, $didx_off, $top_off, length $top, $size;
    pq_fail(
        500,
        'The search is not set up correctly yet. Please tell the site owner.',
        'the start folder\'s path is too long'
    ) if length $head >= $srch_head_size;
    seek $fh, 0, SEEK_SET or pq_fail( 500, 'The script could not save its data.', "seek $tmp: $!" );
    srch_put( $fh, $tmp, "$head\n" );
    srch_finish_file( $fh, $tmp, $path );
    return $read;
}

# Writes the delta of $index: the pages of the index that are gone or
# changed (@{$dead}, their numbers) and the pages to add (as for
# srch_build_index, sorted by path). Returns the number of pages read.
sub srch_write_delta {
    my (%arg) = @_;
    my ( $path, $plan, $index, $dead, $pages, $max_bytes )
        = @arg{qw(path plan index dead pages max_bytes)};
    my $tmp = "$path.tmp";
    my ( $docs, $texts, %post ) = ( q{}, q{} );
    my $read = 0;
    for my $i ( 0 .. $#{$pages} ) {
        my $page = $pages->[$i];
        $read++ if !$page->{from};
        my $doc = srch_page_record( $plan, $page, $max_bytes );
        $doc->{off} = length $texts;
        $texts .= $doc->{canon} . $doc->{desc} . $doc->{text};

        # Sorted among the index's pages by path: just before the first
        # page of the index whose path comes after it.
        $docs .= srch_doc_line( $doc, 2 * srch_index_lower_bound( $index, $page->{rel} ) );
        my $id    = $index->{ndocs} + $i;
        my $words = $doc->{words};
        $post{$_} .= ",$id:" . ord $words->{$_} for keys %{$words};
    }
    my $dict = join q{}, map { "$_\t" . substr( $post{$_}, 1 ) . "\n" } sort keys %post;
    my $fh   = srch_open_new($tmp);
    srch_put(
        $fh, $tmp,
        join( "\t",
            $srch_delta_magic,
            $index->{gen},
            scalar @{$dead},
            scalar @{$pages},
            length $docs,
            length $dict,
            length $texts,
            $arg{stamp} )
            . "\n"
            . join( q{,}, @{$dead} ) . "\n",
        $docs, $dict, $texts
    );
    srch_finish_file( $fh, $tmp, $path );
    return $read;
}

# True while another process holds the index's lock (building it).
sub srch_index_busy {
    my ($dir) = @_;
    sysopen my $lock, "$dir/index.lock", O_RDWR | O_CREAT, 0600 or return 0;
    my $free = flock $lock, LOCK_EX | LOCK_NB;
    close $lock;
    return $free ? 0 : 1;
}

# A name for one state of the index and its delta.
sub srch_new_stamp {
    return sprintf '%x.%x.%x', time, $$, int rand 0x7fffffff;
}

# The walk the index was last brought in line with, in the data folder's
# "walk", with the state of the index it belongs to: (stamp, folders as in
# srch_walk), or () when there is none or it is damaged.
sub srch_snapshot_read {
    my ($dir) = @_;
    open my $fh, '<:raw', "$dir/walk" or return;
    local $/ = undef;
    my $text = <$fh>;
    close $fh;
    return if !defined $text || $text !~ s/\APQWALK1\t([^\t\n]+)\n//;
    my $stamp = $1;
    my %folders;

    for my $part ( split /\x00/, $text ) {
        next if $part eq q{};
        my $nl = index $part, "\n";
        return if $nl < 0;
        $folders{ substr $part, 0, $nl } = substr $part, $nl + 1;
    }
    return ( $stamp, \%folders );
}

sub srch_snapshot_write {
    my ( $dir, $stamp, $walk ) = @_;
    my $folders = $walk->{folders};
    my $fh      = srch_open_new("$dir/walk.tmp");
    srch_put( $fh, "$dir/walk.tmp", "PQWALK1\t$stamp\n",
        map {"\x00$_\n$folders->{$_}"} sort keys %{$folders} );
    srch_finish_file( $fh, "$dir/walk.tmp", "$dir/walk" );
    return;
}

# What differs between a stored walk and a new one: { changed => [paths of
# new or changed pages], gone => [paths of pages no longer there] }. A
# folder whose lines are as they were costs one comparison.
sub srch_walk_changes {
    my ( $old, $walk ) = @_;
    my ( @changed, @gone );
    my $new = $walk->{folders};
    for my $folder ( keys %{$new} ) {
        my $was = $old->{$folder};
        next if defined $was && $was eq $new->{$folder};
        my $prefix = $folder eq q{} ? q{} : "$folder/";
        my %was;
        for my $line ( split /\n/, defined $was ? $was : q{} ) {
            my ( $name, $rest ) = split /\t/, $line, 2;
            $was{$name} = $rest;
        }
        for my $line ( split /\n/, $new->{$folder} ) {
            my ( $name, $rest ) = split /\t/, $line, 2;
            my $before = delete $was{$name};
            push @changed, $prefix . $name if !defined $before || $before ne $rest;
        }
        push @gone, map { $prefix . $_ } keys %was;
    }
    for my $folder ( grep { !exists $new->{$_} } keys %{$old} ) {
        my $prefix = $folder eq q{} ? q{} : "$folder/";
        push @gone, map { $prefix . ( split /\t/ )[0] } split /\n/, $old->{$folder};
    }
    return { changed => \@changed, gone => \@gone };
}

# What changed since the index was last brought in line with the pages, as
# srch_walk_changes gives it, or undef when the stored walk is not the
# index's (the whole walk must then be compared with the index).
sub srch_index_changes {
    my ( $dir, $index, $walk ) = @_;
    return if !$index;
    my ( $seen, $folders ) = srch_snapshot_read($dir);
    return if !defined $seen || $seen ne $index->{sig};
    return srch_walk_changes( $folders, $walk );
}

# The number of the page at $rel in the index or its delta, or undef.
sub srch_index_find {
    my ( $index, $rel ) = @_;
    $index->{drel} ||= { map { $_->{rel} => $_->{id} } @{ $index->{ddocs} } };
    return $index->{drel}{$rel} if exists $index->{drel}{$rel};
    my $id = srch_index_lower_bound( $index, $rel );
    return if $id >= $index->{ndocs} || $index->{dead}{$id};
    return srch_index_doc( $index, $id )->{rel} eq $rel ? $id : undef;
}

# Brings the index of $dir in line with the walk, under the index's lock:
# nothing when it already is, else a new delta, or a new index when there is
# none yet or the delta would grow past a twenty-fifth of the site. The
# changes found by the caller (changes, against the index it opened:
# index) are used when no other search changed the index meanwhile; else
# the whole walk is compared with the index. Returns a summary for the log.
sub srch_index_refresh {
    my (%arg) = @_;
    my ( $dir, $plan, $walk, $max_bytes ) = @arg{qw(dir plan walk max_bytes)};
    return pq_with_lock(
        "$dir/index",
        sub {
            # Left by a writer that died.
            if ( opendir my $dh, $dir ) {
                unlink map { /\A((?:index|delta|walk)\.(?:tmp|part[0-9]+))\z/ ? "$dir/$1" : () }
                    readdir $dh;
                closedir $dh;
            }
            my $index = srch_index_open( $dir, $plan->{main} );
            my $total = $walk->{pages};
            my ( $files, $now, $changes );
            if ( $index && $arg{changes} && $arg{index} && $arg{index}{sig} eq $index->{sig} ) {
                $changes = $arg{changes};
            }
            elsif ($index) {
                $files   = srch_walk_files($walk);
                $now     = srch_index_pages($index);
                $changes = {
                    changed => [
                        grep { !$now->{$_} || srch_page_changed( $now->{$_}, $files->{$_} ) }
                            keys %{$files}
                    ],
                    gone => [ grep { !exists $files->{$_} } keys %{$now} ],
                };
            }
            if ( $index && !@{ $changes->{changed} } && !@{ $changes->{gone} } ) {
                srch_snapshot_write( $dir, $index->{sig}, $walk );
                return { pages => $total, read => 0, how => 'none' };
            }
            my %fresh = map { $_ => 1 } $index ? @{ $changes->{changed} } : ();
            my %gone  = map { $_ => 1 } $index ? @{ $changes->{gone} }    : ();
            my ( @dead, @kept );
            if ($index) {
                for my $rel ( keys %fresh, keys %gone ) {
                    my $id = srch_index_find( $index, $rel );
                    push @dead, $id if defined $id && $id < $index->{ndocs};
                }
                @kept = grep { !$fresh{ $_->{rel} } && !$gone{ $_->{rel} } } @{ $index->{ddocs} };
            }
            my $limit = int( ( $index ? $index->{ndocs} : 0 ) / 25 );
            $limit = 50 if $limit < 50;
            if ( !$index || keys( %{ $index->{dead} } ) + @dead + @kept + keys %fresh > $limit ) {
                $files ||= srch_walk_files($walk);
                $now   ||= $index ? srch_index_pages($index) : {};
                my @pages = map {
                    my ( $size, $mtime, $kind ) = @{ $files->{$_} };
                    {   rel   => $_,
                        size  => $size,
                        mtime => $mtime,
                        kind  => $kind,
                        from  => ( $index && $now->{$_} && !$fresh{$_} )
                        ? srch_index_doc( $index, $now->{$_}[0] )
                        : undef
                    }
                } sort keys %{$files};
                my $gen  = srch_new_stamp();
                my $read = srch_build_index(
                    path        => "$dir/index",
                    gen         => $gen,
                    plan        => $plan,
                    pages       => \@pages,
                    max_bytes   => $max_bytes,
                    per_process => $arg{per_process},
                );
                unlink "$dir/delta";
                srch_snapshot_write( $dir, $gen, $walk );
                return { pages => $total, read => $read, how => 'index' };
            }
            my @added = (
                (   map {
                        { %{$_}, from => $_ }
                    } @kept
                ),
                map {
                    my ( $folder, $name ) = m{\A(?:(.*)/)?([^/]+)\z};
                    my $line = srch_walk_line( $walk, defined $folder ? $folder : q{}, $name );
                    {   rel   => $_,
                        size  => $line->[0],
                        mtime => $line->[1],
                        kind  => srch_is_indexable_name($name)
                    }
                } keys %fresh
            );
            @added = sort { $a->{rel} cmp $b->{rel} } @added;
            my %dead  = ( %{ $index->{dead} }, map { $_ => 1 } @dead );
            my $stamp = srch_new_stamp();
            my $read  = srch_write_delta(
                path      => "$dir/delta",
                plan      => $plan,
                index     => $index,
                dead      => [ sort { $a <=> $b } keys %dead ],
                pages     => \@added,
                max_bytes => $max_bytes,
                stamp     => $stamp,
            );
            srch_snapshot_write( $dir, "$index->{gen}:$stamp", $walk );
            return { pages => $total, read => $read, how => 'delta' };
        }
    );
}

# The size and time the walk saw for one page: [size, mtime].
sub srch_walk_line {
    my ( $walk, $folder, $name ) = @_;
    my $block = "\n" . $walk->{folders}{$folder};
    my $at    = index $block, "\n$name\t";
    die "search: $folder/$name is not in the walk\n" if $at < 0;
    my $end = index $block, "\n", $at + 1;
    my ( undef, $size, $mtime ) = split /\t/, substr $block, $at + 1, $end - $at - 1;
    return [ $size, $mtime ];
}

sub srch_page_changed {
    my ( $page, $st ) = @_;
    return
           $page->[1] ne $st->[0]
        || $page->[2] ne $st->[1]
        || ( $page->[3] ne $st->[2] && $page->[3] ne 'unreadable' );
}

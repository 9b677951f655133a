use strict;
use warnings;

# Reading the visitor's query and matching it against the index. Terms are
# plain text: nothing in them is a pattern, a path or a command.

# Returns { terms => [...], notes => [...] } or { error => 'message' }.
sub srch_parse_query {
    my ( $q, $lim ) = @_;
    $q = q{} if !defined $q;
    return { error => sprintf $lim->{msg_too_long}, $lim->{max_query} }
        if length $q > $lim->{max_query};
    my ( @raw, %seen, @terms, @notes );
    while ( $q =~ /"([^"]*)"?|([^\s"]+)/g ) {
        push @raw, defined $1 ? $1 : $2;
    }
    for my $t (@raw) {
        $t =~ s/[\s\x{a0}\x00-\x1f\x7f]+/ /g;
        $t =~ s/\A //;
        $t =~ s/ \z//;
        next if $t eq q{};
        return { error => sprintf $lim->{msg_term_too_long}, $lim->{max_term} }
            if length $t > $lim->{max_term};
        next if $seen{ lc $t }++;
        push @terms, $t;
    }
    if ( @terms > $lim->{max_terms} ) {
        splice @terms, $lim->{max_terms};
        push @notes, sprintf $lim->{msg_too_many}, $lim->{max_terms};
    }
    return { error => $lim->{msg_empty} } if !@terms;
    return { terms => \@terms, notes => \@notes };
}

# Start offsets of the pages in the folded text, for finding the page that
# holds a given offset.
sub srch_doc_of_offset {
    my ( $docs, $pos ) = @_;
    my ( $lo,   $hi )  = ( 0, $#{$docs} );
    while ( $lo < $hi ) {
        my $mid = int( ( $lo + $hi + 1 ) / 2 );
        if   ( $docs->[$mid]{fold_off} <= $pos ) { $lo = $mid }
        else                                     { $hi = $mid - 1 }
    }
    return $lo;
}

# Pages holding every term, best first: [doc, score] pairs. A term counts
# once per occurrence (at most 20 per page) and ten more when it is in the
# title. $below limits the results to the pages under that folder ("" = all).
sub srch_match {
    my ( $index, $terms, $below ) = @_;
    my $docs = $index->{docs};
    return [] if !@{$docs};
    my $fold = $index->{fold};
    my %score;
    my $first = 1;
    for my $term ( @{$terms} ) {
        my $needle = pq_encode_utf8( lc $term );
        my $nlen   = length $needle;
        my %hits;
        my $pos = 0;
        while ( ( $pos = index ${$fold}, $needle, $pos ) >= 0 ) {
            my $d   = srch_doc_of_offset( $docs, $pos );
            my $doc = $docs->[$d];
            my $end = $doc->{fold_off} + $doc->{fold_len};
            if ( !$first && !exists $score{$d} ) {
                $pos = $end + 1;
                next;
            }
            my $count = () = substr( ${$fold}, $pos, $end - $pos ) =~ /\Q$needle\E/g;
            $count = 20 if $count > 20;
            my $title_end = index ${$fold}, "\n", $doc->{fold_off};
            $count += 10 if $title_end >= 0 && $pos < $title_end;
            $hits{$d} = $count;
            $pos = $end + 1;
        }
        if ($first) {
            %score = %hits;
            $first = 0;
        }
        else {
            for my $d ( keys %score ) {
                if ( exists $hits{$d} ) { $score{$d} += $hits{$d} }
                else                    { delete $score{$d} }
            }
        }
        last if !%score;
    }
    my $prefix = defined $below && $below ne q{} ? "$below/" : undef;
    my @found =
        map  { [ $docs->[$_], $score{$_} ] }
        grep { $docs->[$_]{kind} ne 'unreadable' }
        grep { !defined $prefix || index( $docs->[$_]{rel}, $prefix ) == 0 } keys %score;
    @found = sort { $b->[1] <=> $a->[1] || $a->[0]{rel} cmp $b->[0]{rel} } @found;
    return \@found;
}

# A piece of the page's text around the first term found, as HTML with the
# terms marked. $escape turns text into HTML.
sub srch_snippet {
    my ( $text, $terms, $escape, $width ) = @_;
    $width ||= 220;
    my $alt   = join '|', map { quotemeta } sort { length $b <=> length $a } @{$terms};
    my $re    = qr/($alt)/i;
    my $start = 0;
    if ( $text =~ $re ) {
        $start = $-[0] - int( $width / 4 );
        $start = 0 if $start < 0;
    }
    my $piece = substr $text, $start, $width;
    my ( $cut_front, $cut_back ) = ( $start > 0, $start + $width < length $text );
    $piece =~ s/\A\S*\s// if $cut_front;
    $piece =~ s/\s\S*\z// if $cut_back;
    my $html = q{};
    for my $part ( split $re, $piece ) {
        next if $part eq q{};
        $html .=
            $part =~ /\A(?:$alt)\z/i ? '<mark>' . $escape->($part) . '</mark>' : $escape->($part);
    }
    $html = "\x{2026} $html" if $cut_front;
    $html .= " \x{2026}"     if $cut_back;
    return $html;
}

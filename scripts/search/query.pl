use strict;
use warnings;

# Reading the visitor's query and matching it against the index. Terms are
# plain text: nothing in them is a pattern, a path or a command.

# Returns { terms => [...], notes => [...] } or { error => 'message' }.
# A term needs min_term letters or digits; shorter ones are left out with a
# note, since a lone letter or sign would match nearly every page.
sub srch_parse_query {
    my ( $q, $lim ) = @_;
    $q = q{} if !defined $q;
    return { error => sprintf $lim->{msg_too_long}, $lim->{max_query} }
        if length $q > $lim->{max_query};
    my ( @raw, %seen, @terms, @notes, $short );
    while ( $q =~ /"([^"]*)"?|([^\s"]+)/g ) {
        push @raw, defined $1 ? $1 : $2;
    }
    for my $t (@raw) {
        $t = srch_squeeze($t);
        next if $t eq q{};
        return { error => sprintf $lim->{msg_term_too_long}, $lim->{max_term} }
            if length $t > $lim->{max_term};
        my $canon = srch_canon($t);
        my $alnum = () = $canon =~ /[^\W_]/g;
        if ( $alnum < ( $lim->{min_term} || 1 ) ) {
            $short = 1;
            next;
        }
        next if $seen{$canon}++;
        push @terms, $t;
    }
    if ( @terms > $lim->{max_terms} ) {
        splice @terms, $lim->{max_terms};
        push @notes, sprintf $lim->{msg_too_many}, $lim->{max_terms};
    }
    if ( !@terms ) {
        return { error => sprintf $lim->{msg_too_short}, $lim->{min_term} } if $short;
        return { error => $lim->{msg_empty} };
    }
    push @notes, sprintf $lim->{msg_too_short}, $lim->{min_term} if $short;
    return { terms => \@terms, notes => \@notes };
}

# A term as matched: its canonical form, its words, and whether it is one
# bare word (answered from the postings alone).
my %srch_terms;

sub srch_term {
    my ($text) = @_;
    return $srch_terms{$text} if $srch_terms{$text};
    my $canon = srch_canon( srch_squeeze($text) );
    my @words = $canon =~ /[^\W_]+/g;
    my %seen;
    @words = grep { !$seen{$_}++ } @words;
    return $srch_terms{$text} = {
        canon  => $canon,
        words  => \@words,
        simple => ( @words == 1 && $canon eq $words[0] ) ? 1 : 0,
        re     => srch_term_pattern($canon),
    };
}

# Matches the canonical term in a canonical text, on word boundaries.
sub srch_term_pattern {
    my ($canon) = @_;
    my $re = quotemeta $canon;
    $re = '(?<![^\W_])' . $re if $canon =~ /\A[^\W_]/;
    $re .= '(?![^\W_])' if $canon =~ /[^\W_]\z/;
    return qr/$re/;
}

# Pages holding every term, best first: [page number, score, sort key]
# triples. A term counts once per occurrence (at most 20 per page: more
# tells the ranking nothing) and ten more when it is in the title; equal
# scores go in path order. $below limits the results to the pages under that
# folder ("" = all). Work is bounded by the number of terms times the pages
# that hold their rarest words, whatever the query.
sub srch_match {
    my ( $index, $terms, $below ) = @_;
    my @terms = map { srch_term($_) } @{$terms};
    return [] if !@terms || grep { !@{ $_->{words} } } @terms;
    @terms = ( ( grep { $_->{simple} } @terms ), grep { !$_->{simple} } @terms );
    my $score;
    for my $term (@terms) {
        my @entries = sort { $a->{size} <=> $b->{size} }
            map { srch_index_entry( $index, $_ ) } @{ $term->{words} };
        return [] if !$entries[0]{size};
        my %hits;
        if ( $term->{simple} ) {
            my $post = srch_index_postings( $index, $entries[0] );
            for my $id ( $score ? keys %{$score} : keys %{$post} ) {
                my $value = $post->{$id} or next;
                $hits{$id} = ( $value & 31 ) + ( $value & 32 ? 10 : 0 );
            }
        }
        else {

            # The two rarest words give the pages to look at; the term's
            # whole form is then sought in each of their texts.
            my @posts = map { srch_index_postings( $index, $_ ) } grep {defined} @entries[ 0, 1 ];
            my @ids   = $score ? keys %{$score} : keys %{ $posts[0] };
            for my $post (@posts) {
                @ids = grep { $post->{$_} } @ids;
            }
            for my $id (@ids) {
                my $canon = srch_index_canon( $index, srch_index_doc( $index, $id ) );
                srch_work()->{pages_read}++;
                my ( $count, $first ) = ( 0, undef );
                while ( $canon =~ /$term->{re}/g ) {
                    $first = $-[0] if !defined $first;
                    last           if ++$count >= 20;
                }
                next if !$count;
                my $title_end = index $canon, "\n";
                $hits{$id} = $count + ( $first < $title_end ? 10 : 0 );
            }
        }
        if ($score) {
            $hits{$_} += $score->{$_} for keys %hits;
        }
        $score = \%hits;
        return [] if !%hits;
    }
    my @ids = keys %{$score};
    if ( defined $below && $below ne q{} ) {
        my ( $lo, $hi, $delta ) = srch_index_below( $index, "$below/" );
        my %in = map { $_ => 1 } @{$delta};
        @ids = grep { $_ < $index->{ndocs} ? $_ >= $lo && $_ < $hi : $in{$_} } @ids;
    }
    my @found = map {
        [   $_, $score->{$_},
            $_ < $index->{ndocs} ? 2 * $_ + 1 : srch_index_doc( $index, $_ )->{key}
        ]
    } @ids;
    @found = sort { $b->[1] <=> $a->[1] || $a->[2] <=> $b->[2] || $a->[0] <=> $b->[0] } @found;
    return \@found;
}

# The canonical form of a text with, for each piece of it (a word, a space,
# a sign), where the piece starts in the canonical form and where it lies in
# the text: for marking in the text what matched in the canonical form.
sub srch_canon_map {
    my ($text) = @_;
    return srch_canon_map_ascii($text) if $text !~ /[^\x00-\x7f]/;
    utf8::upgrade($text);
    my ( $canon, $at, $length, @cs, @from, @to ) = ( q{}, 0, 0 );

    # Offsets and lengths are counted here: asking perl for them costs a
    # walk from the start of a growing UTF-8 string each time.
    while ( $text =~ /\G(?:([^\W_]+)|(\s+)|(.))/gs ) {
        push @from, $at;
        $at += length( defined $1 ? $1 : defined $2 ? $2 : $3 );
        push @to, $at;
        my $piece
            = defined $1 ? join( q{}, map { srch_stem($_) } srch_fold($1) =~ /[^\W_]+|[\W_]+/g )
            : defined $2 ? q{ }
            :              srch_fold($3);
        push @cs, $length;
        $length += length $piece;
        $canon .= $piece;
    }
    return ( $canon, \@cs, \@from, \@to );
}

# The same for a text of ASCII characters alone, where folding is lower
# case and every sign stays itself: words and runs of white space are the
# only pieces that change.
sub srch_canon_map_ascii {
    my ($text) = @_;
    my ( $canon, $at, @cs, @from, @to ) = ( q{}, 0 );
    for my $part ( split /([^A-Za-z0-9]+)/, $text ) {
        next if $part eq q{};
        my $piece;
        if ( $part =~ /\A[A-Za-z0-9]/ ) {
            my $word = lc $part;
            $piece = exists $srch_stem_cache{$word} ? $srch_stem_cache{$word} : srch_stem($word);
        }
        elsif ( $part !~ /\s/ ) {
            $piece = $part;
        }
        else {
            for my $sign ( split /(\s+)/, $part ) {
                next if $sign eq q{};
                my $one = $sign =~ /\A\s/ ? q{ } : $sign;
                push @cs,   length $canon;
                push @from, $at;
                $at += length $sign;
                push @to, $at;
                $canon .= $one;
            }
            next;
        }
        push @cs,   length $canon;
        push @from, $at;
        $at += length $part;
        push @to, $at;
        $canon .= $piece;
    }
    return ( $canon, \@cs, \@from, \@to );
}

# The piece of the map that holds canonical offset $pos.
sub srch_piece_at {
    my ( $cs, $pos ) = @_;
    my ( $lo, $hi )  = ( 0, $#{$cs} );
    while ( $lo < $hi ) {
        my $mid = int( ( $lo + $hi + 1 ) / 2 );
        if   ( $cs->[$mid] <= $pos ) { $lo = $mid }
        else                         { $hi = $mid - 1 }
    }
    return $lo;
}

# Spans [from, to) of the text where any of the terms match.
sub srch_hit_spans {
    my ( $text, $terms ) = @_;
    my @res = map { srch_term($_)->{re} } @{$terms};
    return [] if !@res || $text eq q{};
    my $alt = join '|', @res;
    my ( $canon, $cs, $from, $to ) = srch_canon_map($text);
    my ( @spans, $total );
    $total = length $canon;

    # Within a piece the text kept as it was (signs), the offset inside it
    # carries over; a changed piece (a word) is marked whole.
    my $text_at = sub {
        my ( $pos, $end ) = @_;
        my $i    = srch_piece_at( $cs, $pos );
        my $size = ( $i < $#{$cs} ? $cs->[ $i + 1 ] : $total ) - $cs->[$i];
        return $end ? $to->[$i] : $from->[$i] if $size != $to->[$i] - $from->[$i];
        return $from->[$i] + $pos - $cs->[$i] + ( $end ? 1 : 0 );
    };
    while ( $canon =~ /$alt/g ) {
        my ( $start, $end ) = ( $-[0], $+[0] );
        next if $end == $start;
        push @spans, [ $text_at->( $start, 0 ), $text_at->( $end - 1, 1 ) ];
    }
    return \@spans;
}

# Where the terms match in a part of the text that holds the first match:
# (part start, part end, [[from, to], ...]), or (). Words that begin like a
# term's words are looked at first, each with the text around it, so that
# a long page is not mapped whole. Where that finds nothing in a part with
# other than ASCII letters (a word may begin otherwise than its folded
# form), that part is looked at piece by piece, window after window: only a
# window whose matching form holds a term is mapped.
sub srch_first_hit {
    my ( $text, $terms ) = @_;
    my @words = map { @{ srch_term($_)->{words} } } @{$terms};
    return if !@words || $text eq q{};

    # A word's matching form without its last letter begins the word as
    # written ("citi" for "city" and "cities").
    my $begins = join '|',
        map { quotemeta substr $_, 0, length $_ > 4 ? length($_) - 1 : 3 } @words;
    my $tries = 0;
    while ( $text =~ /(?<![^\W_])(?:$begins)/gi ) {
        my $at     = $-[0];
        my $from   = $at > 80 ? $at - 80 : 0;
        my $window = substr $text, $from, 400;
        my $spans  = srch_hit_spans( $window, $terms );
        if ( @{$spans} ) {
            pos($text) = undef;
            return (
                $from,
                $from + length $window,
                [ map { [ $from + $_->[0], $from + $_->[1] ] } @{$spans} ]
            );
        }
        last if ++$tries >= 200;
    }
    my $all = join '|', map { srch_term($_)->{re} } @{$terms};
    for ( my $from = 0; $from < length $text; $from += 4000 ) {
        my $window = substr $text, $from, 4400;
        next if $tries < 200 && $window !~ /[^\x00-\x7f]/;
        next if srch_canon($window)     !~ /$all/;
        my $spans = srch_hit_spans( $window, $terms );
        return (
            $from,
            $from + length $window,
            [ map { [ $from + $_->[0], $from + $_->[1] ] } @{$spans} ]
        ) if @{$spans};
    }
    return;
}

# A piece of the page's text around the first term found, as HTML with the
# terms marked. $escape turns text into HTML. With no term in the text the
# piece is the start of $fallback (the page's description) when given,
# else of the text.
sub srch_snippet {
    my ( $text, $terms, $escape, $width, $fallback ) = @_;
    $width ||= 220;
    my @hit = srch_first_hit( $text, $terms );
    if ( !@hit && defined $fallback && $fallback ne q{} ) {
        $text = $fallback;
        @hit  = srch_first_hit( $text, $terms );
    }
    my $start = 0;
    if (@hit) {
        $start = $hit[2][0][0] - int( $width / 4 );
        $start = 0 if $start < 0;
    }
    my ( $cut_front, $cut_back ) = ( $start > 0, $start + $width < length $text );
    my ( $from, $to ) = ( $start, $start + $width );
    $from = $+[0] + $start if $cut_front && substr( $text, $start, $width ) =~ /\A\S*\s/;
    if ($cut_back) {
        my $piece = substr $text, $from, $to - $from;
        $to = $from + $-[0] if $piece =~ /\s\S*\z/ && $-[0] > 0;
    }
    my $piece = substr $text, $from, $to - $from;

    # The matches already found serve when they cover the piece.
    my $spans
        = @hit && $hit[0] <= $from && $hit[1] >= $to
        ? [ map { [ $_->[0] - $from, $_->[1] - $from ] } @{ $hit[2] } ]
        : srch_hit_spans( $piece, $terms );
    my ( $html, $at ) = ( q{}, 0 );
    for my $span ( @{$spans} ) {
        my ( $s, $e ) = @{$span};
        next if $s < $at || $e > length $piece;
        $html
            .= $escape->( substr $piece, $at, $s - $at )
            . '<mark>'
            . $escape->( substr $piece, $s, $e - $s )
            . '</mark>';
        $at = $e;
    }
    $html .= $escape->( substr $piece, $at );
    $html = "\x{2026} $html" if $cut_front;
    $html .= " \x{2026}"     if $cut_back;
    return $html;
}

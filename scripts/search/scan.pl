# SPDX-License-Identifier: MIT
use strict;
use warnings;

# Searching the pages themselves, for the searches made before the index
# exists (it is then being built in the background): every page is read,
# but only the pages that may hold every term are taken apart, so that the
# first search costs about what reading the site costs.

# What a page must hold, as lower-case bytes, to be able to match a term:
# its longest word without the last letter (a plural or a "y" for "ies"
# may follow).
sub srch_scan_needles {
    my ($terms) = @_;
    my @needles;
    for my $term ( map { srch_term($_) } @{$terms} ) {
        my ($long) = sort { length $b <=> length $a } @{ $term->{words} };
        return if !defined $long;
        my $needle = length $long > 2 ? substr $long, 0, -1 : $long;
        utf8::encode($needle);
        push @needles, $needle;
    }
    return \@needles;
}

# References that stand for no letter, as most pages use them: a word
# they sit in is still spelt out in ASCII around them.
my $srch_sign_ref = qr/&(?:nbsp|amp|lt|gt|quot|apos|copy|reg|trade|mdash|ndash|hellip|bull|middot
    |[lr]squo|[lr]dquo|[lr]aquo|AMP|LT|GT|QUOT|COPY|REG|TRADE
    |\#(?:3[2-9]|4[0-7]|5[89]|6[0-4]|9[1-6]|12[3-6]|160|82(?:1[1-9]|2[0-6]|30)))
    ;/x;

# A page that may match: one with other than ASCII text or with character
# references that may stand for letters always may (its words may be spelt
# otherwise than typed); any other must hold every needle, as it is
# (attributes such as the description included) or with its tags taken out
# (a word may be split by them: "<b>S</b>ale").
sub srch_scan_may_match {
    my ( $bytes, $kind, $needles ) = @_;
    return 1 if $bytes =~ /[\x80-\xff]/;
    my $plain = $bytes;
    if ( $kind eq 'html' && index( $plain, '&' ) >= 0 ) {
        $plain =~ s/$srch_sign_ref/ /g;
        return 1 if index( $plain, '&' ) >= 0;
    }
    $plain = lc $plain;
    my $joined;
    for my $needle ( @{$needles} ) {
        next     if index( $plain, $needle ) >= 0;
        return 0 if $kind ne 'html';
        if ( !defined $joined ) {
            ( $joined = $plain ) =~ s/<[^<>]*>//g;
        }
        return 0 if index( $joined, $needle ) < 0;
    }
    return 1;
}

# The pages of the walk below $below ("" = all) that hold every term, as
# srch_match gives them, with an index-like object that srch_index_doc and
# srch_index_texts read them from.
sub srch_scan {
    my (%arg) = @_;
    my ( $plan, $walk, $terms, $below, $max_bytes ) = @arg{qw(plan walk terms below max_bytes)};
    my $index   = { ndocs => 0, ddocs => [], dead => {}, dwords => "\n" };
    my $needles = srch_scan_needles($terms) or return ( $index, [] );
    my @terms   = map { srch_term($_) } @{$terms};
    my $prefix  = defined $below && $below ne q{} ? "$below/" : q{};
    my ( @found, $at );
    for my $rel ( sort keys %{$walk} ) {
        $at++;
        next if $prefix ne q{} && index( $rel, $prefix ) != 0;
        my $kind  = $walk->{$rel}[2];
        my $path  = $plan->{main} eq '/' ? "/$rel" : "$plan->{main}/$rel";
        my $bytes = srch_read_page( $path, $max_bytes );
        next if !defined $bytes || !srch_scan_may_match( $bytes, $kind, $needles );
        my ($name) = $rel =~ m{([^/]+)\z};
        my ( $title, $text, $desc ) = srch_extract( $bytes, $kind, srch_decode_bytes($name) );
        my $canon = srch_canon($title) . "\n" . srch_canon($desc) . "\n" . srch_canon($text);
        my $score = srch_scan_score( $canon, \@terms ) or next;
        utf8::encode($_) for $title, $desc, $text;
        my $id = @{ $index->{ddocs} };
        push @{ $index->{ddocs} },
            { id => $id, rel => $rel, title => $title, mem => [ $desc, $text ] };
        push @found, [ $id, $score, $at ];
    }
    @found = sort { $b->[1] <=> $a->[1] || $a->[2] <=> $b->[2] } @found;
    return ( $index, \@found );
}

# The score srch_match gives a page, from its matching form (characters):
# each term counted as the postings count it (up to 20, ten more when in
# the title), or 0 when a term is missing.
sub srch_scan_score {
    my ( $canon, $terms ) = @_;
    my $score     = 0;
    my $title_end = index $canon, "\n";
    for my $term ( @{$terms} ) {
        my ( $count, $first ) = ( 0, undef );
        while ( $canon =~ /$term->{re}/g ) {
            $first = $-[0] if !defined $first;
            last           if ++$count >= 20;
        }
        return 0 if !$count;
        $score += $count + ( $first < $title_end ? 10 : 0 );
    }
    return $score;
}

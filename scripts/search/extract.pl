use strict;
use warnings;

# Turning a page's bytes into its title and plain text, as characters.

my %srch_entity = (
    amp    => '&',
    lt     => '<',
    gt     => '>',
    quot   => q{"},
    apos   => q{'},
    nbsp   => q{ },
    copy   => "\x{a9}",
    reg    => "\x{ae}",
    trade  => "\x{2122}",
    mdash  => "\x{2014}",
    ndash  => "\x{2013}",
    hellip => "\x{2026}",
    laquo  => "\x{ab}",
    raquo  => "\x{bb}",
    lsquo  => "\x{2018}",
    rsquo  => "\x{2019}",
    ldquo  => "\x{201c}",
    rdquo  => "\x{201d}",
    euro   => "\x{20ac}",
    pound  => "\x{a3}",
    deg    => "\x{b0}",
);

# Tags that sit inside a word ("<b>S</b>ale") are dropped without a gap; all
# others separate words.
my $srch_inline_tag =
    qr/(?:a|abbr|b|bdi|bdo|cite|code|data|dfn|em|i|kbd|mark|q|s|samp|small|span|strong|sub|sup|time|u|var|wbr)/i;

sub srch_decode_bytes {
    my ($bytes) = @_;
    my $text = pq_decode_utf8($bytes);
    return $text if defined $text;

    # Only pages that are not UTF-8 pay for the Encode module.
    require Encode;
    return Encode::decode( 'cp1252', $bytes );
}

sub srch_decode_entities {
    my ($s) = @_;
    $s =~ s{&(?:#(\d{1,7})|#[xX]([0-9a-fA-F]{1,6})|([a-zA-Z]{2,8}));}{
        defined $1 ? srch_chr($1)
      : defined $2 ? srch_chr(hex $2)
      : exists $srch_entity{$3} ? $srch_entity{$3}
      : "&$3;"
    }ge;
    return $s;
}

sub srch_chr {
    my ($n) = @_;
    return q{ } if $n == 0 || $n > 0x10FFFF || ( $n >= 0xD800 && $n <= 0xDFFF );
    return chr $n;
}

sub srch_squeeze {
    my ($s) = @_;
    $s =~ s/[\s\x{a0}\x00-\x1f\x7f]+/ /g;
    $s =~ s/\A //;
    $s =~ s/ \z//;
    return $s;
}

# The first element opened by $open (a pattern) and closed by </$tag>:
# (start, content start, content end, end) in ${$s}, or () when there is
# none. Each pattern scans the text once, so a page full of unclosed tags
# costs no more than any other page of its size.
sub srch_first_element {
    my ( $s, $open, $tag ) = @_;
    return if ${$s} !~ /$open/g;
    my ( $start, $from ) = ( $-[0], $+[0] );
    return if ${$s} !~ m{</$tag\s*>}gi;
    return ( $start, $from, $-[0], $+[0] );
}

# Returns (title, text). The title is the page's <title>, else its first
# <h1>, else the given fallback (the file name). Tag patterns never scan
# across a "<", so that no unclosed tag makes the work grow with the
# square of the page.
sub srch_extract {
    my ( $bytes, $kind, $fallback_title ) = @_;
    my $s     = srch_decode_bytes($bytes);
    my $title = q{};
    if ( $kind eq 'html' ) {
        $s =~ s/<!--.*?(?:-->|\z)//gs;
        $s =~ s{<(script|style|noscript|template|svg)\b[^<>]*>.*?(?:</\1\s*>|\z)}{ }gsi;
        my $title_open = qr/<title\b[^<>]*>/i;
        my @at = srch_first_element( \$s, $title_open, 'title' );
        @at    = srch_first_element( \$s, qr/<h1\b[^<>]*>/i, 'h1' ) if !@at;
        $title = substr $s, $at[1], $at[2] - $at[1] if @at;
        for my $cut ( [ qr/<head\b/i, 'head' ], [ $title_open, 'title' ] ) {
            @at = srch_first_element( \$s, @{$cut} );
            substr( $s, $at[0], $at[3] - $at[0] ) = q{ } if @at;
        }
        $s =~ s{</?$srch_inline_tag\b[^<>]*>}{}g;
        $s =~ s/<[^<>]*>/ /g;
        $s = srch_decode_entities($s);
        $title =~ s/<[^<>]*>//g;
        $title = srch_decode_entities($title);
    }
    $title = srch_squeeze($title);
    $title = srch_squeeze($fallback_title) if $title eq q{};
    return ( $title, srch_squeeze($s) );
}

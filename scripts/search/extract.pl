use strict;
use warnings;

# Turning a page's bytes into its title, description and main text, as
# characters; and the folding that makes "Cafes" find "café".

# Windows-1252 in 0x80-0x9F, for pages that are not UTF-8 and for numeric
# references in that range (as browsers read both).
my @srch_cp1252 = (
    0x20ac, 0x81,   0x201a, 0x192,  0x201e, 0x2026, 0x2020, 0x2021,
    0x2c6,  0x2030, 0x160,  0x2039, 0x152,  0x8d,   0x17d,  0x8f,
    0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
    0x2dc,  0x2122, 0x161,  0x203a, 0x153,  0x9d,   0x17e,  0x178,
);

# Bytes as characters: UTF-8 where they are, else Windows-1252; a page
# that says it is UTF-8 (a <meta> charset, a byte-order mark) has each
# broken sequence shown as U+FFFD instead, as browsers show it.
sub srch_decode_bytes {
    my ( $bytes, $page ) = @_;
    return $bytes if $bytes !~ /[^\x00-\x7f]/;
    my $text = pq_decode_utf8($bytes);
    if ( defined $text ) {
        $text =~ s/\A\x{feff}//;
        return $text;
    }
    if ( $page
        && substr( $bytes, 0, 1024 ) =~ /\A\xef\xbb\xbf|<meta\b[^>]*charset\s*=\s*["']?\s*utf-?8/i )
    {
        $text = $bytes;
        $text =~ s{((?:[\x00-\x7f]|[\xc2-\xdf][\x80-\xbf]|\xe0[\xa0-\xbf][\x80-\xbf]
            |[\xe1-\xec\xee\xef][\x80-\xbf]{2}|\xed[\x80-\x9f][\x80-\xbf]
            |\xf0[\x90-\xbf][\x80-\xbf]{2}|[\xf1-\xf3][\x80-\xbf]{3}|\xf4[\x80-\x8f][\x80-\xbf]{2})+)|.}
            { defined $1 ? do { my $run = $1; utf8::decode($run); $run } : "\x{fffd}" }gsex;
        utf8::upgrade($text);
        $text =~ s/\A\x{feff}//;
        return $text;
    }
    $text = $bytes;
    $text =~ s/([\x80-\x9f])/chr $srch_cp1252[ ord($1) - 0x80 ]/ge;
    utf8::upgrade($text);
    return $text;
}

my ( %srch_entity, %srch_legacy_entity );

# The references of lib/entities.pl, shared with the message board.
sub srch_load_entities {
    my ( $full, $legacy ) = pq_entity_map();
    %srch_entity        = %{$full};
    %srch_legacy_entity = %{$legacy};
    return;
}

sub srch_decode_entities {
    my ($s) = @_;
    return $s            if index( $s, '&' ) < 0;
    srch_load_entities() if !%srch_entity;
    $s =~ s{&(\#[0-9]+|\#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*)(;?)}{srch_entity_text($1, $2)}ge;
    return $s;
}

# One reference: a number, a name ending in ";", or one of the old names a
# page may write without the ";" ("&copy2024", "&eacute"), longest first.
sub srch_entity_text {
    my ( $ref, $semi ) = @_;
    if ( $ref =~ /\A#([xX])?0*([0-9a-fA-F]{1,8})\z/ ) {
        return srch_chr( $1 ? hex $2 : $2 );
    }
    return "\x{fffd}"         if $ref =~ /\A#/;
    return $srch_entity{$ref} if $semi ne q{} && exists $srch_entity{$ref};
    for my $len ( reverse 2 .. ( length $ref < 6 ? length $ref : 6 ) ) {
        my $name = substr $ref, 0, $len;
        return $srch_entity{$name} . substr( $ref, $len ) . $semi if $srch_legacy_entity{$name};
    }
    return "&$ref$semi";
}

sub srch_chr {
    my ($n) = @_;
    return "\x{fffd}" if $n == 0 || $n > 0x10FFFF || ( $n >= 0xD800 && $n <= 0xDFFF );
    return chr $srch_cp1252[ $n - 0x80 ] if $n >= 0x80 && $n <= 0x9f;
    return chr $n;
}

# White space squeezed to single spaces; invisible characters (zero-width,
# direction overrides, soft hyphens, controls) dropped, so that what is
# matched and shown is what a reader of the page sees.
sub srch_squeeze {
    my ($s) = @_;
    $s =~ s/[\x{ad}\x{200b}-\x{200f}\x{202a}-\x{202e}\x{2060}-\x{2064}\x{2066}-\x{2069}\x{feff}]//g;
    $s =~ s/[\s\x00-\x1f\x7f-\x{a0}\x{2028}\x{2029}]+/ /g;
    $s =~ s/\A //;
    $s =~ s/ \z//;
    return $s;
}

# Returns (title, text, description). For a page, as srch_html_read
# reads it; for a text file, its text, and the fallback (its file name) as
# its title.
sub srch_extract {
    my ( $bytes, $kind, $fallback_title ) = @_;
    my $s = srch_decode_bytes( $bytes, $kind eq 'html' );
    my ( $title, $desc ) = ( q{}, q{} );
    if ( $kind eq 'html' ) {
        ( $title, $s, $desc ) = srch_html_read( \$s );
    }
    else {
        $s = srch_squeeze($s);
    }
    $title = srch_squeeze($fallback_title) if $title eq q{};
    return ( $title, $s, $desc );
}

my %srch_fold;

# Lower case, accents and other marks dropped, ligatures spelled out.
sub srch_fold {
    my ($s) = @_;
    utf8::upgrade($s);
    $s = lc $s;
    return $s if $s !~ /[^\x00-\x7f]/;
    if ( !%srch_fold ) {
        for my $pair ( split q{ }, $srch_folding_table ) {
            my ( $from, $to ) = split /=/, $pair, -1;
            $srch_fold{ chr hex $from } = join q{}, map { chr hex } split /,/, $to;
        }
    }
    $s =~ s/([^\x00-\x7f])/exists $srch_fold{$1} ? $srch_fold{$1} : $1/ge;
    return $s;
}

# The form a folded word is matched by: English plurals and the y/ies
# pairs meet ("apples" and "apple", "cities" and "city", "boxes" and
# "box"). Both the pages and the query go through it, so it only has to
# be consistent, not a dictionary.
my %srch_stem_cache;

sub srch_stem {
    my ($w) = @_;
    my $stem = $w;
    if ( $w =~ /\A[a-z]{3,}\z/ ) {
        if ( $w !~ /(?:ss|us|is)\z/ ) {
            if    ( $w =~ /ies\z/ && length $w > 3 )        { substr( $stem, -3 ) = 'i' }
            elsif ( $w =~ /(?:sses|shes|ches|xes|zzes)\z/ ) { substr( $stem, -2 ) = q{} }
            elsif ( $w =~ /s\z/ && length $w > 3 )          { substr( $stem, -1 ) = q{} }
        }
        $stem =~ s/(?<=[^aeiou])(?:y|ie)\z/i/;
    }
    $srch_stem_cache{$w} = $stem if keys %srch_stem_cache < 100_000;
    return $stem;
}

# The matching form of a text: folded, every word in its stem form, the
# signs between the words kept. A search term matches a page when its
# canonical form is part of the page's, on word boundaries.
sub srch_canon {
    my ($s) = @_;
    $s = srch_fold($s);
    $s =~ s/\b([a-z]{2,}(?:s|y|ie))\b/
        exists $srch_stem_cache{$1} ? $srch_stem_cache{$1} : srch_stem($1)/ge;
    return $s;
}

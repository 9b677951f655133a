use strict;
use warnings;

# What a posting may contain. The text is rebuilt rather than filtered:
# every tag in the output is written here from a short allow-list, with
# the one attribute an allowed tag may carry (a link's address, checked
# for http, https or mailto after its entities are decoded), and every
# other character is escaped. Comments, declarations, processing
# instructions and unknown tags are dropped (with the content of script,
# style and the like), unmatched end tags ignored, and every tag left open
# is closed at the end, so a posting can neither run script nor change the
# page around it.

my %MB_ALLOWED
    = map { $_ => 1 } qw(a b blockquote br code em i li ol p pre q s strong sub sup u ul);
my %MB_BLOCK        = map { $_ => 1 } qw(blockquote li ol p pre ul);
my %MB_DROP_CONTENT = map { $_ => 1 }
    qw(script style iframe object embed applet textarea title xmp noscript noembed noframes template svg math select plaintext frameset head);
my $MB_MAX_DEPTH = 20;

# Characters that change the direction or hide text, and C1 controls: a
# posting shows none of them.
my $MB_INVISIBLE
    = qr/[\x{80}-\x{9f}\x{200b}-\x{200f}\x{202a}-\x{202e}\x{2060}-\x{2064}\x{2066}-\x{2069}\x{feff}\x{2028}\x{2029}]/;

# Character references as characters, read as a browser reads them: every
# HTML named reference (lib/entities.pl), the old names also without their
# ";" ("&eacute" and, in text, "&copy2024"; in an attribute $in_attribute a
# name run on into letters or digits stays as typed), and numbers; a code
# point that is not a plain character (NUL, a surrogate, a control, beyond
# Unicode) becomes U+FFFD.
sub mb_decode_entities {
    my ( $text, $in_attribute ) = @_;
    return $text if index( $text, '&' ) < 0;
    $text
        =~ s{&(?:\#([0-9]{1,8});?|\#[xX]([0-9A-Fa-f]{1,8});?|([A-Za-z][A-Za-z0-9]{0,40})(;?)(?=(=?)))}{
        defined $3 ? mb_named_reference( $3, $4, $in_attribute, $5 )
        : mb_code_point( defined $1 ? $1 : hex $2 )
    }ge;
    return $text;
}

# One named reference: $ref the letters and digits after "&", $semi its
# ";" if any, $next "=" when that follows (an attribute keeps "&copy=").
sub mb_named_reference {
    my ( $ref, $semi, $in_attribute, $next ) = @_;
    my ( $full, $legacy ) = pq_entity_map();
    return $full->{$ref} if $semi ne q{} && exists $full->{$ref};
    for my $len ( reverse 2 .. ( length $ref < 6 ? length $ref : 6 ) ) {
        my $name = substr $ref, 0, $len;
        next if !$legacy->{$name};
        my $rest = substr $ref, $len;
        return "&$ref$semi" if $in_attribute && ( $rest ne q{} || $semi eq q{} && $next eq '=' );
        return $full->{$name} . $rest . $semi;
    }
    return "&$ref$semi";
}

sub mb_code_point {
    my ($n) = @_;
    return "\x{fffd}"
        if $n == 0
        || $n > 0x10FFFF
        || ( $n >= 0xD800 && $n <= 0xDFFF )
        || ( $n < 0x20    && $n != 9 && $n != 10 )
        || ( $n >= 0x7F   && $n <= 0x9F );
    return chr $n;
}

# Text of a posting as HTML: escaped, invisible characters removed, line
# breaks kept (as <br> outside <pre>).
sub mb_text_html {
    my ( $text, $in_pre ) = @_;
    $text =~ s/$MB_INVISIBLE//g;
    $text =~ s/\r\n?/\n/g;
    $text = pq_html($text);
    $text =~ s/\n/<br>\n/g if !$in_pre;
    return $text;
}

# A link's address when it is http, https or mailto, else undef. Entities
# are decoded and the white space and controls that browsers ignore inside
# a scheme removed before the scheme is looked at.
sub mb_link_url {
    my ($raw) = @_;
    return if !defined $raw;
    my $url = mb_decode_entities( $raw, 1 );
    $url =~ s/[\x00-\x20\x7f]+|$MB_INVISIBLE//g;
    return      if length $url > 500;
    return $url if $url =~ m{\Ahttps?://[A-Za-z0-9.-]+(?::[0-9]{1,5})?(?:[/?#][^"'<>\\`\s]*)?\z}i;
    return $url if $url =~ m{\Amailto:[^"'<>\\`\s:/]+\@[A-Za-z0-9.-]+(?:\?[^"'<>\\`\s]*)?\z}i;
    return;
}

# The href of a tag's attribute text (the first one given), or undef.
sub mb_href_of {
    my ($attrs) = @_;
    while ( $attrs =~ /\G[\s\/]*([^\s=\/>"']+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))?/gc ) {
        next if lc $1 ne 'href';
        return defined $2 ? $2 : defined $3 ? $3 : defined $4 ? $4 : q{};
    }
    return;
}

# The posting as safe HTML. With $allow false every tag is stripped and the
# rest shown as typed; with it true the allow-list applies and entities in
# text are decoded (then escaped again).
sub mb_clean_html {
    my ( $text, $allow ) = @_;
    $text = q{} if !defined $text;
    my $out = q{};
    my @open;
    my $close_to = sub {
        my ($depth) = @_;
        $out .= '</' . pop(@open) . '>' while @open > $depth;
    };
    my $in = sub {
        my ($name) = @_;
        return scalar grep { $_ eq $name } @open;
    };
    pos($text) = 0;
    while ( pos($text) < length $text ) {
        if ( $text =~ /\G([^<]+)/gc ) {
            my $piece = $allow ? mb_decode_entities($1) : $1;
            my $top   = @open  ? $open[-1]              : q{};
            $piece =~ s/\A\s+\z/ / if $top eq 'ul' || $top eq 'ol';
            $out .= mb_text_html( $piece, $in->('pre') || $top eq 'ul' || $top eq 'ol' );
            next;
        }
        next if $text =~ /\G<!--.*?(?:--!?>|\z)/gcs;
        next if $text =~ /\G<[!?][^>]*(?:>|\z)/gc;
        if ( $text =~ m{\G<(/?)([A-Za-z][A-Za-z0-9:-]*)((?:[^>"']|"[^"]*"|'[^']*')*)(>|\z)}gc ) {
            my ( $end, $name, $attrs, $closed ) = ( $1, lc $2, $3, $4 );
            if ( !$end && $MB_DROP_CONTENT{$name} ) {
                $text =~ m{\G.*?(?:</\Q$name\E\b[^>]*>|\z)}gcis;
                next;
            }
            next if !$allow || !$MB_ALLOWED{$name} || $closed eq q{};
            if ($end) {
                my ($at) = grep { $open[$_] eq $name } reverse 0 .. $#open;
                $close_to->($at) if defined $at;
                next;
            }
            if ( $name eq 'br' ) {
                $out .= '<br>';
                next;
            }
            next if @open >= $MB_MAX_DEPTH;
            if ( $MB_BLOCK{$name} ) {
                my ($p) = grep { $open[$_] eq 'p' } reverse 0 .. $#open;
                $close_to->($p) if defined $p;
            }
            if ( $name eq 'li' ) {
                my ($li)   = grep { $open[$_] eq 'li' } reverse 0 .. $#open;
                my ($list) = grep { $open[$_] eq 'ul' || $open[$_] eq 'ol' } reverse 0 .. $#open;
                $close_to->($li) if defined $li && ( !defined $list || $li > $list );
            }
            if ( $name eq 'a' ) {
                next if $in->('a');
                my $url = mb_link_url( mb_href_of($attrs) );
                next if !defined $url;
                $out .= '<a href="' . pq_html($url) . '" rel="nofollow ugc noopener noreferrer">';
            }
            else {
                $out .= "<$name>";
            }
            push @open, $name;
            next;
        }
        $text =~ /\G</gc;
        $out .= '&lt;';
    }
    $close_to->(0);

    # A line break typed next to a block (a list, a quote) would add an
    # empty line to the space the block has anyway.
    $out =~ s{<br>\n(</?(?:blockquote|li|ol|p|pre|ul)>)}{$1}g;
    $out =~ s{(</?(?:blockquote|li|ol|p|pre|ul)>)<br>\n}{$1\n}g;
    return $out;
}

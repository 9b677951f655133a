use strict;
use warnings;

# A page's text as a browser shows it: the markup read as an HTML5 parser
# reads it (comments, raw text elements, quoted attributes, the elements a
# new one closes, SVG and MathML), and only the text that is drawn kept:
# nothing the page hides by markup (hidden, <template>, closed <details>
# and <dialog>, fallbacks of <iframe>, <video> and the like) or by its
# inline style (display: none, visibility: hidden). One pass over the page,
# with a bounded stack, so no page costs more than its size.

# Tags that sit inside a word ("<b>S</b>ale"); all others separate words.
my %srch_inline_tag = map { $_ => 1 } qw(
    a abbr acronym b bdi bdo big button cite code data del dfn em font i img input ins kbd
    label mark nobr q rp rt ruby s samp small span strike strong sub sup time
    tt u var wbr object
);

# Elements without content.
my %srch_void_tag = map { $_ => 1 } qw(
    area base basefont bgsound br col embed frame hr image img input keygen
    link meta param source track wbr
);

# Elements whose content is text up to their end tag, and whether that
# text is drawn.
my %srch_raw_tag = (
    script    => 0,
    style     => 0,
    iframe    => 0,
    noembed   => 0,
    noframes  => 0,
    noscript  => 0,
    textarea  => 0,
    title     => 0,
    xmp       => 1,
    plaintext => 1,
);

# Elements never drawn, whatever is inside.
my %srch_unrendered_tag = map { $_ => 1 } qw(
    head template datalist rp audio video canvas
);

# Start tags that end an open <p>.
my %srch_closes_p = map { $_ => 1 } qw(
    address article aside blockquote center details dialog dir div dl dd dt
    fieldset figcaption figure footer form h1 h2 h3 h4 h5 h6 header hgroup hr
    li listing main menu nav ol p pre section summary table ul xmp plaintext
);

# Where looking for an element to close stops.
my %srch_scope_tag = map { $_ => 1 } qw(
    applet caption html table td th marquee object template button
);

# HTML start tags that end SVG or MathML content.
my %srch_breakout_tag = map { $_ => 1 } qw(
    b big blockquote body br center code dd div dl dt em embed h1 h2 h3 h4 h5
    h6 head hr i img li listing menu meta nobr ol p pre ruby s small span
    strong strike sub sup table tt u ul var
);

# What may be in a page's <head> without ending it.
my %srch_head_tag = map { $_ => 1 } qw(
    title meta link style script base noscript template basefont bgsound
);

# Open elements at most: deeper ones are read as text of their parent (a
# browser stops nesting at about the same depth).
my $srch_max_depth = 512;

# Whether an element's own inline style or presentation hides it:
# (display none, visibility: 1 visible, 0 hidden, undef as its parent).
sub srch_style_hides {
    my ( $attr, $svg ) = @_;
    my ( $display, $visibility );
    if ($svg) {
        $display    = lc $attr->{display}    if defined $attr->{display};
        $visibility = lc $attr->{visibility} if defined $attr->{visibility};
    }
    if ( defined $attr->{style} && $attr->{style} =~ /display|visibility/i ) {
        ( my $style = $attr->{style} ) =~ s{/\*.*?(?:\*/|\z)}{}gs;
        for my $decl ( split /;/, $style ) {
            next if $decl !~ /\A\s*(display|visibility)\s*:\s*([A-Za-z-]+)/i;
            if   ( lc $1 eq 'display' ) { $display    = lc $2 }
            else                        { $visibility = lc $2 }
        }
    }
    my $none = defined $display ? $display eq 'none' : undef;
    $none = 1 if !defined $none && !$svg && exists $attr->{hidden};
    my $vis
        = !defined $visibility                                 ? undef
        : $visibility eq 'hidden' || $visibility eq 'collapse' ? 0
        : $visibility eq 'visible'                             ? 1
        :                                                        undef;
    return ( $none ? 1 : 0, $vis );
}

# Reads the attributes of a tag from pos(${$s}) to its ">" (quoted values
# may hold one). Returns (attributes by lower-case name, self-closing).
sub srch_read_attributes {
    my ($s) = @_;
    my ( %attr, $self_closing );
    while (1) {
        ${$s} =~ /\G[\t\n\f\r ]+/gc;
        last if ${$s} =~ /\G>/gc || ${$s} !~ /\G(?=.)/gcs;
        if ( ${$s} =~ m{\G/}gc ) {
            $self_closing = ${$s} =~ /\G(?=>)/gc;
            next;
        }
        ${$s} =~ m{\G([^\t\n\f\r />][^\t\n\f\r />=]*)}gc;
        my ( $name, $value ) = ( lc $1, q{} );
        if ( ${$s} =~ /\G[\t\n\f\r ]*=[\t\n\f\r ]*/gc ) {
            ${$s} =~ /\G(?:"([^"]*)"?|'([^']*)'?|([^\t\n\f\r >]*))/gc;
            $value = defined $1 ? $1 : defined $2 ? $2 : $3;
        }
        $attr{$name} = $value if !exists $attr{$name};
    }
    return ( \%attr, $self_closing );
}

# Returns (title, text, description) of a page (characters). The text is
# that of the first <main> element when there is one, else of the whole
# page without its <nav> menus; the title the first <title>, else the text
# of the first <h1>.
sub srch_html_read {
    my ($s) = @_;
    my ( $title, $desc, $h1, $all, $main ) = ( undef, undef, undef, q{}, q{} );
    my $main_state = 0;    # 0 none yet, 1 inside the first, 2 after it
    my $root       = {
        name      => q{},
        ns        => 'html',
        hide      => 0,
        vis       => 1,
        html_hide => 0,
        html_vis  => 1,
        shown     => 1
    };
    my @open      = ($root);
    my $joined_at = -1;

    # The text of one run, where it is drawn.
    my $emit = sub {
        my ($text) = @_;
        my $top = $open[-1];
        return if !$top->{shown};
        $all  .= $text if !$top->{nav};
        $main .= $text if $top->{main};
        $h1   .= $text if $top->{h1};
        return;
    };
    my $gap = sub {
        my $top = $open[-1];
        $all  .= q{ } if !$top->{nav};
        $main .= q{ } if $top->{main};
        $h1   .= q{ } if $top->{h1};
        return;
    };
    my $pop_to = sub {
        my ($at) = @_;
        for my $frame ( splice @open, $at ) {
            $main_state = 2 if $frame->{main_start};
        }
        return;
    };

    # The nearest open element named $name, looked for down to a scope
    # boundary (or $stop, a hash of names; none for an element of a table,
    # whose end closes the cells inside it); its place in @open, or undef.
    my $find = sub {
        my ( $name, $stop ) = @_;
        my $scoped = $name !~ /\A(?:table|tbody|thead|tfoot|tr|td|th|caption)\z/;
        for ( my $i = $#open; $i > 0; $i-- ) {
            my $frame = $open[$i];
            return $i if $frame->{name} eq $name;
            return    if $frame->{ns} ne 'html' || ( $scoped && $srch_scope_tag{ $frame->{name} } );
            return    if $stop && $stop->{ $frame->{name} };
        }
        return;
    };
    pos( ${$s} ) = 0;
    while (1) {
        if ( ${$s} =~ m{\G([^<]+(?:<(?![A-Za-z!/?])[^<]*)*|(?:<(?![A-Za-z!/?])[^<]*)+)}gc ) {
            my $text = $1;
            my $top  = $open[-1];
            if ( $top->{name} eq 'head' && $text =~ /\S/ ) {
                $pop_to->($#open);
                $top = $open[-1];
            }
            next if !$top->{shown};
            $text =~ tr/\x00//d;
            $emit->( srch_decode_entities($text) );
            next;
        }
        last if ${$s} !~ /\G</gc;
        my $here = pos( ${$s} ) - 1;
        if ( ${$s} =~ /\G!--/gc ) {

            # "<!-->" and "<!--->" end at once; else "-->" or "--!>" end it.
            ${$s} =~ /\G(?:-?>|.*?--!?>|.*\z)/gcs;
            next;
        }
        if ( ${$s} =~ /\G!\[CDATA\[/gc ) {
            ${$s} =~ /\G(.*?)(?:\]\]>|\z)/gcs;
            $emit->($1) if $open[-1]{ns} ne 'html';
            next;
        }
        if ( ${$s} =~ /\G[!?][^>]*>?/gc || ${$s} =~ m{\G/(?![A-Za-z])[^>]*>?}gc ) {
            next;    # a bogus comment, a doctype, "</>"
        }
        if ( ${$s} =~ m{\G/([^\t\n\f\r />]+)}gc ) {
            my $name = lc $1;
            srch_read_attributes($s);
            my $top = $open[-1];
            if ( $top->{ns} ne 'html' ) {
                for ( my $i = $#open; $i > 0; $i-- ) {
                    next if $open[$i]{name} ne $name;
                    $pop_to->($i);
                    last;
                }
            }
            elsif ( defined( my $at = $find->($name) ) ) {
                $pop_to->($at);
            }
            $joined_at = pos ${$s} if $name eq 'a';
            $gap->()               if !$srch_inline_tag{$name};
            next;
        }
        ${$s} =~ m{\G([^\t\n\f\r />]+)}gc;
        my $name = lc $1;
        my ( $attr, $self_closing ) = srch_read_attributes($s);

        # A link and a tag right after it ("</a><a>") are two words, so
        # that a row of links never reads as one word.
        $gap->() if $here == $joined_at || !$srch_inline_tag{$name};
        my $top = $open[-1];
        my $ns  = $top->{ns};
        if ( $ns ne 'html' && $srch_breakout_tag{$name} ) {
            my $i = $#open;
            $i-- while $i > 0 && $open[$i]{ns} ne 'html';
            $pop_to->( $i + 1 );
            ( $top, $ns ) = ( $open[-1], 'html' );
        }
        if ( $ns eq 'html' ) {
            if ( $top->{name} eq 'head' && !$srch_head_tag{$name} ) {
                $pop_to->($#open);
                $top = $open[-1];
            }
            if ( $name eq 'meta' ) {
                $desc = $attr->{content}
                    if !defined $desc
                    && defined $attr->{name}
                    && lc $attr->{name} eq 'description'
                    && defined $attr->{content};
                next;
            }
            if ( exists $srch_raw_tag{$name} ) {
                my $text = q{};
                if ( $name eq 'plaintext' ) {
                    ${$s} =~ /\G(.*)/gcs;
                    $text = $1;
                }
                elsif ( ${$s} =~ m{\G(.*?)(?:</$name(?=[\t\n\f\r />])[^>]*>?|\z)}gcsi ) {
                    $text = $1;
                }
                if ( $name eq 'title' ) {
                    $title = $text if !defined $title;
                }
                elsif ( $srch_raw_tag{$name} && !( srch_style_hides( $attr, 0 ) )[0] ) {
                    $emit->( $name eq 'xmp' ? $text : srch_decode_entities($text) );
                }
                $gap->();
                next;
            }
            if ( $srch_closes_p{$name} && defined( my $at = $find->('p') ) ) {
                $pop_to->($at);
            }
            if ( $name eq 'li' && defined( my $at = $find->( 'li', { ul => 1, ol => 1 } ) ) ) {
                $pop_to->($at);
            }
            if ( $name eq 'dt' || $name eq 'dd' ) {
                for my $other (qw(dt dd)) {
                    my $at = $find->( $other, { dl => 1 } );
                    $pop_to->($at) if defined $at;
                }
            }
            if ( $name eq 'option' || $name eq 'optgroup' ) {
                $pop_to->($#open) if $open[-1]{name} eq 'option';
            }
            if ( $name eq 'td' || $name eq 'th' || $name eq 'tr' ) {
                for my $cell ( $name eq 'tr' ? qw(td th tr) : qw(td th) ) {
                    my $at = $find->( $cell, { table => 1 } );
                    $pop_to->($at) if defined $at;
                }
            }
            next if $srch_void_tag{$name} || @open >= $srch_max_depth;
            $top = $open[-1];
            my ( $none, $vis ) = srch_style_hides( $attr, 0 );
            my $hide
                = $top->{hide}
                || $none
                || $srch_unrendered_tag{$name}
                || ( $name eq 'dialog' && !exists $attr->{open} )
                || ( $top->{closed_details} && $name ne 'summary' );
            my $frame = {
                %{$top},
                name           => $name,
                ns             => $name eq 'svg' ? 'svg' : $name eq 'math' ? 'math' : 'html',
                hide           => $hide          ? 1     : 0,
                vis            => defined $vis   ? $vis  : $top->{vis},
                closed_details => $name eq 'details' && !exists $attr->{open},
                main_start     => 0,
                svg_text       => 0,
            };
            $frame->{nav} = 1 if $name eq 'nav';
            if ( $name eq 'main' && $main_state == 0 ) {
                @{$frame}{qw(main main_start)} = ( 1, 1 );
                $main_state = 1;
            }
            if ( $name eq 'h1' && !defined $h1 && !$frame->{hide} ) {
                $frame->{h1} = 1;
                $h1 = q{};
            }
            @{$frame}{qw(html_hide html_vis)} = @{$frame}{qw(hide vis)};
            $frame->{shown}
                = !$frame->{hide}
                && $frame->{vis}
                && $frame->{ns} eq 'html'
                && !$frame->{closed_details};
            push @open, $frame;
            next;
        }

        # SVG and MathML: text counts only where it is drawn (inside an SVG
        # <text>, or MathML other than its annotations); <foreignObject>
        # holds HTML again.
        next if $self_closing || @open >= $srch_max_depth;
        my ( $none, $vis ) = srch_style_hides( $attr, $ns eq 'svg' );
        my $frame = { %{$top}, name => $name, main_start => 0 };
        if ( $ns eq 'svg' ) {
            if ( $name eq 'text' ) {
                $frame->{svg_text} = 1;

                # What the SVG around a <text> says of its display does
                # not hide the text's content from innerText: only the
                # page's HTML around the picture, and the text itself.
                $frame->{hide} = $top->{html_hide} || $none ? 1    : 0;
                $frame->{vis}  = defined $vis               ? $vis : $top->{html_vis};
            }
            elsif ( $frame->{svg_text} ) {
                $frame->{hide} ||= $none;
                $frame->{vis} = $vis if defined $vis;
            }
            $frame->{svg_text} = 0 if $name eq 'title' || $name eq 'desc';
            if ( $name eq 'foreignobject' ) {
                $frame->{ns} = 'html';
                $frame->{hide} ||= $none;
            }
        }
        else {
            $frame->{hide} = 1 if $name eq 'annotation' || $name eq 'annotation-xml';
        }
        $frame->{shown}
            = !$frame->{hide}
            && $frame->{vis}
            && ( $frame->{ns} ne 'svg' || $frame->{svg_text} );
        push @open, $frame;
    }
    $title = q{} if !defined $title;
    $title = $h1 if $title !~ /\S/ && defined $h1;
    return (
        srch_squeeze( srch_decode_entities($title) ),
        srch_squeeze( $main_state ? $main : $all ),
        srch_squeeze( srch_decode_entities( defined $desc ? $desc : q{} ) )
    );
}

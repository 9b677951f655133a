# HTML output: escaping, checks that keep the settings' style values inside
# the style block, and the page wrapper shared by every page of a script.
use strict;
use warnings;

# The site and style values of the settings header, for loading this file
# on its own; a whole script declares them once, at its top.
our ( $SiteName, $HomePageUrl, $BannerPath, $BgColor, $FgColor, $FontFamily );
our ( $LinkColor, $LinkHoverColor, $Align, $FontSize, $TableBorder );

# Text as HTML: the five markup characters escaped, and controls and the
# marks that turn text around (bidi embeddings, overrides, isolates)
# shown as U+FFFD, so that a visitor's text cannot reorder or hide what
# follows it on the page.
sub pq_html {
    my ($text) = @_;
    return q{} if !defined $text;
    $text
        =~ s/[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f\x{200E}\x{200F}\x{202A}-\x{202E}\x{2066}-\x{2069}\x{061C}]/\x{FFFD}/g;
    $text =~ s/&/&amp;/g;
    $text =~ s/</&lt;/g;
    $text =~ s/>/&gt;/g;
    $text =~ s/"/&quot;/g;
    $text =~ s/'/&#39;/g;
    return $text;
}

# "#rgb", "#rrggbb" (with optional alpha), a colour name, or rgb()/rgba()
# with plain numbers.
sub pq_css_color {
    my ( $value, $default ) = @_;
    return $value
        if defined $value
        && $value =~ /\A(?:\#[0-9A-Fa-f]{3,8}|[A-Za-z]{1,30}|rgba?\([0-9., %]{1,40}\))\z/;
    return $default;
}

# A font list: names, spaces, commas, hyphens and balanced quotes only.
sub pq_css_font {
    my ( $value, $default ) = @_;
    return $default if !defined $value || $value !~ /\A[A-Za-z0-9 ,'"_-]{1,200}\z/;
    my $double = () = $value =~ /"/g;
    my $single = () = $value =~ /'/g;
    return $default if $double % 2 || $single % 2;
    return $value;
}

# A length such as "12px", "1.2em", "90%", or a keyword like "medium".
sub pq_css_length {
    my ( $value, $default ) = @_;
    return $value
        if defined $value
        && $value =~ /\A(?:[0-9]{1,3}(?:\.[0-9]{1,3})?(?:px|pt|em|rem|%)|0|[a-z-]{1,20})\z/;
    return $default;
}

sub pq_css_align {
    my ( $value, $default ) = @_;
    return $value
        if defined $value && $value =~ /\A(?:left|right|center|justify|inherit|start|end)\z/;
    return $default;
}

# Keeps a settings URL usable in href/src: http(s), or a path on the same
# site. Anything else (javascript:, data:, ...) gives the default, and so
# does one holding spaces, controls or invisible format characters.
sub pq_safe_url {
    my ( $url, $default ) = @_;
    return $default
        if !defined $url
        || $url eq q{}
        || $url =~ /[\s<>"'\\\p{Cc}\p{Cf}\p{Z}]/;
    return $url if $url =~ m{\Ahttps?://[^/]}i;
    return $url
        if $url =~ m{\A(?:/(?!/)|[A-Za-z0-9._~-]+(?:/|\z))} && $url !~ /\A[A-Za-z][A-Za-z0-9+.-]*:/;
    return $default;
}

# The colour as [red, green, blue] (0-255), or undef when it cannot be
# told (an unusual colour name): readability checks then leave it alone.
my %PQ_NAMED_RGB = (
    black   => [ 0,   0,   0 ],
    white   => [ 255, 255, 255 ],
    red     => [ 255, 0,   0 ],
    green   => [ 0,   128, 0 ],
    blue    => [ 0,   0,   255 ],
    navy    => [ 0,   0,   128 ],
    yellow  => [ 255, 255, 0 ],
    orange  => [ 255, 165, 0 ],
    purple  => [ 128, 0,   128 ],
    maroon  => [ 128, 0,   0 ],
    olive   => [ 128, 128, 0 ],
    teal    => [ 0,   128, 128 ],
    aqua    => [ 0,   255, 255 ],
    cyan    => [ 0,   255, 255 ],
    fuchsia => [ 255, 0,   255 ],
    magenta => [ 255, 0,   255 ],
    lime    => [ 0,   255, 0 ],
    silver  => [ 192, 192, 192 ],
    gray    => [ 128, 128, 128 ],
    grey    => [ 128, 128, 128 ],
);

sub pq_css_rgb {
    my ($color) = @_;
    return if !defined $color;
    if ( $color =~ /\A\#([0-9A-Fa-f]{3,8})\z/ ) {
        my $hex = $1;
        $hex = join q{}, map { $_ x 2 } split //, substr $hex, 0, 3 if length $hex <= 4;
        return if length $hex != 6 && length $hex != 8;
        return [ map { hex substr $hex, 2 * $_, 2 } 0 .. 2 ];
    }
    if ( $color =~ /\Argba?\(\s*([0-9.]+)\s*,\s*([0-9.]+)\s*,\s*([0-9.]+)\s*(?:,[^)]*)?\)\z/ ) {
        return [ map { $_ > 255 ? 255 : $_ } $1, $2, $3 ];
    }
    my $named = $PQ_NAMED_RGB{ lc $color };
    return $named ? [ @{$named} ] : undef;
}

# The contrast ratio of two colours (1 to 21), or undef when either
# cannot be told.
sub pq_contrast {
    my ( $first, $second ) = @_;
    my @lum;
    for my $color ( $first, $second ) {
        my $rgb = pq_css_rgb($color) or return;
        my @lin = map {
            my $c = $_ / 255;
            $c <= 0.03928 ? $c / 12.92 : ( ( $c + 0.055 ) / 1.055 )**2.4
        } @{$rgb};
        push @lum, 0.2126 * $lin[0] + 0.7152 * $lin[1] + 0.0722 * $lin[2];
    }
    my ( $light, $dark ) = sort { $b <=> $a } @lum;
    return ( $light + 0.05 ) / ( $dark + 0.05 );
}

# $color when text in it can be read on $background (contrast of at least
# 4.5 to 1), else $fallback, or black or white, whichever reads better.
sub pq_readable {
    my ( $color, $background, $fallback ) = @_;
    my $ratio = pq_contrast( $color, $background );
    return $color if !defined $ratio || $ratio >= 4.5;
    if ( defined $fallback ) {
        my $other = pq_contrast( $fallback, $background );
        return $fallback if defined $other && $other >= 4.5;
    }
    my $on_black = pq_contrast( '#000000', $background );
    return $on_black >= pq_contrast( '#FFFFFF', $background ) ? '#000000' : '#FFFFFF';
}

# Text smaller than 12px (9pt) cannot be read on a phone, whose browser
# does not enlarge it once the page declares a viewport: such a size is
# raised to that floor. Relative sizes are left to the browser.
sub pq_readable_size {
    my ($size) = @_;
    return '12px' if $size =~ /\A([0-9.]+)px\z/ && $1 < 12;
    return '9pt'  if $size =~ /\A([0-9.]+)pt\z/ && $1 < 9;
    return $size;
}

# The desktop program's Preview Style writes these rules too
# (src/appearance/core/style_preview.cpp), and a test holds the two equal:
# change both together.
sub pq_style_block {
    my $bg     = pq_css_color( $BgColor, '#0000A0' );
    my $fg     = pq_readable( pq_css_color( $FgColor, '#A6CAF0' ), $bg );
    my $link   = pq_readable( pq_css_color( $LinkColor, '#D3E3F8' ), $bg, $fg );
    my $hover  = pq_readable( pq_css_color( $LinkHoverColor, '#FFFFFF' ), $bg, $link );
    my $font   = pq_css_font( $FontFamily, 'sans-serif' );
    my $size   = pq_readable_size( pq_css_length( $FontSize, '12px' ) );
    my $border = pq_css_length( $TableBorder, '1px' );
    my $align  = pq_css_align( $Align, 'center' );

    # The alignment of the settings shapes the page's frame and prose; forms,
    # lists and entries stay aligned to the start of the line, where they
    # read best whatever the setting. Browsers without color-mix() keep the
    # plain rule colour declared before it.
    return <<"CSS";
*,*::before,*::after{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;padding:1em;background:$bg;color:$fg;font-family:$font;font-size:$size;text-align:$align;line-height:1.5;overflow-wrap:anywhere}
.pq-wrap{max-width:42em;margin:0 auto}
header p{margin:0 0 1em}
h1{font-size:1.8em;line-height:1.2;margin:.5em 0 .6em}
h2{font-size:1.3em;line-height:1.25;margin:1.5em 0 .4em}
a{color:$link;text-underline-offset:.15em}
a:hover,a:focus{color:$hover}
:focus-visible{outline:3px solid $link;outline-offset:2px}
img{max-width:100%;height:auto;border:0}
table{border-collapse:collapse;border:$border solid $fg;max-width:100%}
td,th{border:$border solid $fg;padding:.3em .5em;overflow-wrap:break-word}
td:first-child{overflow-wrap:anywhere}
.pq-check th,.pq-check td:first-of-type{overflow-wrap:normal;white-space:nowrap}
td button{overflow-wrap:normal}
form,ul,ol,.pq-errors,.pq-notice,.pq-entry{text-align:start}
form{margin:1em 0}
label{display:block;margin:.9em 0 .25em;font-weight:bold}
input[type=text],input[type=email],input[type=url],input[type=password],input[type=search],textarea,select{display:block;width:100%;max-width:100%;margin:0;padding:.5em .6em;font:inherit;color:#111;background:#fff;border:1px solid #767676;border-radius:4px}
textarea{min-height:8em;resize:vertical}
button,input[type=submit]{margin:1.2em 0 0;padding:.55em 1.4em;font:inherit;font-weight:bold;color:$bg;background:$link;border:2px solid $link;border-radius:4px;cursor:pointer}
button:hover,button:focus{color:$bg;background:$hover;border-color:$hover}
.pq-error{font-weight:bold}
.pq-errors{margin:1em 0 1.5em;padding:.6em 1em;border:2px solid $fg;border-left-width:.5em;border-radius:4px}
.pq-errors ul{margin:.2em 0;padding-left:1.2em}
.pq-notice{margin:1em 0 1.5em;padding:.3em 1em;border-left:.3em solid $link}
.pq-notice p{margin:.4em 0}
.pq-hp{position:absolute;left:-10000px;top:auto;width:1px;height:1px;overflow:hidden}
.pq-pages p{display:flex;flex-wrap:wrap;align-items:center;gap:.5em 1.5em;margin:1.5em 0}
.pq-pages a{display:inline-block;padding:.4em 0}
.pq-entry{margin:0;padding:.4em 0 .9em;border-bottom:1px solid $fg;border-bottom-color:color-mix(in srgb,$fg 30%,$bg)}
.pq-entry h2{font-size:1.15em;margin:.6em 0 .1em}
.pq-entry pre{white-space:pre-wrap;overflow-wrap:anywhere}
.pq-entry blockquote{margin:.5em 0;padding-left:1em;border-left:3px solid $fg}
.pq-actions{margin:.2em 0 0}
.pq-actions a{display:inline-block;padding:.45em 0;margin-right:1.5em}
.pq-when,.pq-url{margin:0 0 .5em;font-size:max(.85em,12px)}
form.pq-admin{display:inline-block;margin:.3em .6em .3em 0}
.pq-admin button,.pq-quiet button{margin:0;padding:.3em 1em;font-weight:normal;color:$link;background:transparent;border-color:$link}
.pq-admin button:hover,.pq-admin button:focus,.pq-quiet button:hover,.pq-quiet button:focus{color:$hover;background:transparent;border-color:$hover}
.pq-search .pq-row{display:flex;flex-wrap:wrap;gap:.5em}
.pq-search .pq-row input{flex:1 1 12em;width:auto}
.pq-search .pq-row button{margin:0}
.pq-results{padding-left:2em}
.pq-results li{margin:0 0 1.1em}
.pq-results li>a:first-child{font-weight:bold}
mark{color:#111;background:#ffe86b;padding:0 .1em}
footer{margin-top:2.5em;padding-top:.6em;border-top:1px solid $fg;border-top-color:color-mix(in srgb,$fg 30%,$bg);font-size:max(.9em,12px)}
\@media (max-width:600px){body{padding:.75em}h1{font-size:1.5em}input[type=text],input[type=email],input[type=url],input[type=password],input[type=search],textarea,select{font-size:max(1em,16px)}input,select,button{min-height:44px}}
CSS
}

# Whole page. Arguments: title (text), body (HTML), heading (text, default
# the title).
sub pq_page {
    my (%arg)      = @_;
    my $site       = defined $SiteName     ? $SiteName     : q{};
    my $title      = defined $arg{title}   ? $arg{title}   : q{};
    my $heading    = defined $arg{heading} ? $arg{heading} : $title;
    my $home       = pq_safe_url( $HomePageUrl, '/' );
    my $banner     = pq_safe_url( $BannerPath,  q{} );
    my $full_title = $site ne q{} ? "$title - $site" : $title;
    my $html
        = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        . '<title>'
        . pq_html($full_title)
        . "</title>\n"
        . "<style>\n"
        . pq_style_block()
        . "</style>\n</head>\n<body>\n<div class=\"pq-wrap\">\n<header>\n";

    my $body = defined $arg{body} ? $arg{body} : q{};

    # The home page is linked once: by the body when it does (a thank-you
    # page's own link), else by the banner, else from the footer.
    my $home_href   = ' href="' . pq_html($home) . q{"};
    my $body_linked = index( $body, $home_href ) >= 0;
    if ( $banner ne q{} ) {
        my $img = '<img src="' . pq_html($banner) . '" alt="' . pq_html($site) . '">';
        $html .= '<p>' . ( $body_linked ? $img : "<a$home_href>$img</a>" ) . "</p>\n";
    }
    $html .= '<h1>' . pq_html($heading) . "</h1>\n</header>\n<main>\n$body</main>\n";
    if ( $banner eq q{} && !$body_linked ) {
        $html
            .= "<footer>\n<p><a$home_href>Back to "
            . pq_html( $site ne q{} ? $site : 'the home page' )
            . "</a></p>\n</footer>\n";
    }
    $html .= "</div>\n</body>\n</html>\n";
    return $html;
}

# A 303 to $url (a plain link for the rare client that does not follow it).
sub pq_redirect {
    my ( $url, %headers ) = @_;
    pq_respond(
        303,
        pq_page(
            title => 'Moved',
            body  => '<p><a href="' . pq_html($url) . "\">Continue</a></p>\n"
        ),
        Location => $url,
        %headers
    );
    return;
}

# The box of notes above a form that is shown again: one list item a note
# (text, escaped here); '' for no notes.
sub pq_notes_html {
    my (@notes) = @_;
    return q{} if !@notes;
    return
          "<div class=\"pq-errors\" role=\"alert\">\n<ul>\n"
        . join( q{}, map { '<li>' . pq_html($_) . "</li>\n" } @notes )
        . "</ul>\n</div>\n";
}

# The box for a note that is not the visitor's mistake (a post held back):
# set apart, but not drawn as an error.
sub pq_notice_html {
    my (@notes) = @_;
    return q{} if !@notes;
    return
          "<div class=\"pq-notice\" role=\"status\">\n"
        . join( q{}, map { '<p>' . pq_html($_) . "</p>\n" } @notes )
        . "</div>\n";
}

# A labelled form field: the <label> and an <input type="$type"> (or, for
# the type 'textarea', a <textarea>) whose id and name are both $name.
# $label and $value are text; an undefined value writes none (a password).
# Options, written in this order: rows => N (textarea), required => 1,
# maxlength => N, autocomplete => .., placeholder => ...
sub pq_field_html {
    my ( $label, $type, $name, $value, %opt ) = @_;
    my $attrs = " id=\"$name\" name=\"$name\"";
    $attrs .= " rows=\"$opt{rows}\"" if defined $opt{rows};
    $attrs .= ' required'            if $opt{required};
    for my $option (qw(maxlength autocomplete placeholder)) {
        $attrs .= " $option=\"" . pq_html( $opt{$option} ) . q{"} if defined $opt{$option};
    }
    my $html = "<label for=\"$name\">" . pq_html($label) . "</label>\n";
    return $html . "<textarea$attrs>" . pq_html($value) . "</textarea>\n" if $type eq 'textarea';
    $attrs .= ' value="' . pq_html($value) . q{"}                         if defined $value;
    return $html . "<input type=\"$type\"$attrs>\n";
}

# pq_respond(status, pq_page(...)). A refusal of pq_accept_post (refusal
# => ...) gives the status and headers instead.
# A hidden field: name (a plain word) and value (text, escaped here).
sub pq_hidden_html {
    my ( $name, $value ) = @_;
    return "<input type=\"hidden\" name=\"$name\" value=\"" . pq_html($value) . "\">\n";
}

# The opening of a form that posts to $url with the hidden field "action",
# optionally of a CSS class (pq-admin, pq-quiet); close it with </form>.
sub pq_post_form_open {
    my ( $url, $action, $class ) = @_;
    return
          '<form method="post" action="'
        . pq_html($url) . '"'
        . ( $class ? " class=\"$class\"" : q{} )
        . " accept-charset=\"UTF-8\">\n"
        . pq_hidden_html( 'action', $action );
}

sub pq_show_page {
    my (%arg)   = @_;
    my $refusal = delete $arg{refusal};
    my $status  = delete $arg{status} || ( $refusal ? $refusal->{status} : 200 );
    pq_respond( $status, pq_page(%arg), $refusal ? %{ $refusal->{headers} } : () );
    return;
}

# The page after a post that went through: $text, then a link (default:
# back to the home page). Both texts are escaped here.
sub pq_show_thanks {
    my ( $text, $url, $link_text ) = @_;
    $url       = pq_safe_url( $HomePageUrl, '/' ) if !defined $url;
    $link_text = 'Return to the home page'        if !defined $link_text;
    pq_show_page(
        title => 'Thank you',
        body  => '<p>'
            . pq_html($text)
            . "</p>\n<p><a href=\""
            . pq_html($url) . '">'
            . pq_html($link_text)
            . "</a></p>\n",
    );
    return;
}

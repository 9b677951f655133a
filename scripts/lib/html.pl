# HTML output: escaping, checks that keep the settings' style values inside
# the style block, and the page wrapper shared by every page of a script.
use strict;
use warnings;

our ( $SiteName, $HomePageUrl, $BannerPath, $BgColor, $FgColor, $FontFamily );
our ( $LinkColor, $LinkHoverColor, $Align, $FontSize, $TableBorder );

sub pq_html {
    my ($text) = @_;
    return q{} if !defined $text;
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
# site. Anything else (javascript:, data:, ...) gives the default.
sub pq_safe_url {
    my ( $url, $default ) = @_;
    return $default if !defined $url || $url eq q{} || $url =~ /[\s<>"'\\]/;
    return $url     if $url                                 =~ m{\Ahttps?://[^/]}i;
    return $url
        if $url =~ m{\A(?:/(?!/)|[A-Za-z0-9._~-]+(?:/|\z))} && $url !~ /\A[A-Za-z][A-Za-z0-9+.-]*:/;
    return $default;
}

sub pq_style_block {
    my $bg     = pq_css_color( $BgColor,        '#0000A0' );
    my $fg     = pq_css_color( $FgColor,        '#A6CAF0' );
    my $link   = pq_css_color( $LinkColor,      '#D3E3F8' );
    my $hover  = pq_css_color( $LinkHoverColor, '#FFFFFF' );
    my $font   = pq_css_font( $FontFamily, 'sans-serif' );
    my $size   = pq_css_length( $FontSize,    '12px' );
    my $border = pq_css_length( $TableBorder, '1px' );
    my $align  = pq_css_align( $Align, 'center' );
    return <<"CSS";
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{margin:0;padding:1em;background:$bg;color:$fg;font-family:$font;font-size:$size;text-align:$align;line-height:1.4}
.pq-wrap{max-width:42em;margin:0 auto}
a{color:$link}
a:hover,a:focus{color:$hover}
img{max-width:100%;height:auto;border:0}
table{border-collapse:collapse;border:$border solid $fg;max-width:100%}
td,th{border:$border solid $fg;padding:.3em .5em}
form{margin:1em 0}
label{display:block;margin:.8em 0 .2em;font-weight:bold}
input[type=text],input[type=email],input[type=url],input[type=password],input[type=search],textarea{width:100%;max-width:100%;padding:.4em;font:inherit;color:#000;background:#fff;border:1px solid $fg}
textarea{min-height:8em}
button,input[type=submit]{margin-top:1em;padding:.5em 1.2em;font:inherit}
.pq-error{font-weight:bold}
.pq-errors{border:2px solid $fg;padding:.5em 1em;text-align:left}
.pq-hp{position:absolute;left:-10000px;top:auto;width:1px;height:1px;overflow:hidden}
footer{margin-top:2em;font-size:.9em}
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
    my $html =
          "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        . '<title>'
        . pq_html($full_title)
        . "</title>\n"
        . "<style>\n"
        . pq_style_block()
        . "</style>\n</head>\n<body>\n<div class=\"pq-wrap\">\n<header>\n";

    if ( $banner ne q{} ) {
        $html .=
              '<p><a href="'
            . pq_html($home)
            . '"><img src="'
            . pq_html($banner)
            . '" alt="'
            . pq_html($site)
            . "\"></a></p>\n";
    }
    $html .= '<h1>' . pq_html($heading) . "</h1>\n</header>\n<main>\n";
    $html .= defined $arg{body} ? $arg{body} : q{};
    $html .=
          "</main>\n<footer>\n<p><a href=\""
        . pq_html($home)
        . '">Back to '
        . pq_html( $site ne q{} ? $site : 'the home page' )
        . "</a></p>\n</footer>\n</div>\n</body>\n</html>\n";
    return $html;
}

sub pq_show_page {
    my (%arg) = @_;
    my $status = delete $arg{status} || 200;
    pq_respond( $status, pq_page(%arg) );
    return;
}

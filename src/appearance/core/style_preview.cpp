#include "appearance/core/style_preview.hpp"

#include <algorithm>
#include <array>

namespace pq {
namespace {

// The rules of the scripts' own pages (pq_style_block in
// scripts/lib/html.pl), with the style values in their places, so that the
// sample page looks like a page a script writes; then the eight values
// themselves, which the sample page lists. The fields' texts come from the
// window as UTF-8, and the sheet says so. core_appearance_core_test holds
// the rules to the scripts' sheet.
constexpr std::string_view kTemplate =
    "@charset \"UTF-8\";\n"
    "/* Perl-qorver style preview: the rules of the scripts' pages. */\n"
    "*,*::before,*::after{box-sizing:border-box}\n"
    "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}\n"
    "body{margin:0;padding:1em;background:%s;color:%s;font-family:%s;font-size:%s;text-align:%s;line-height:"
    "1.5;overflow-wrap:anywhere}\n"
    ".pq-wrap{max-width:42em;margin:0 auto}\n"
    "header p{margin:0 0 1em}\n"
    "h1{font-size:1.8em;line-height:1.2;margin:.5em 0 .6em}\n"
    "h2{font-size:1.3em;line-height:1.25;margin:1.5em 0 .4em}\n"
    "a{color:%s;text-underline-offset:.15em}\n"
    "a:hover,a:focus{color:%s}\n"
    ":focus-visible{outline:3px solid %s;outline-offset:2px}\n"
    "img{max-width:100%;height:auto;border:0}\n"
    "table{border-collapse:collapse;border:%s solid %s;max-width:100%}\n"
    "td,th{border:%s solid %s;padding:.3em .5em;overflow-wrap:break-word}\n"
    "td:first-child{overflow-wrap:anywhere}\n"
    ".pq-check th,.pq-check td:first-of-type{overflow-wrap:normal;white-space:nowrap}\n"
    "td button{overflow-wrap:normal}\n"
    "form,ul,ol,.pq-errors,.pq-notice,.pq-entry{text-align:start}\n"
    "form{margin:1em 0}\n"
    "label{display:block;margin:.9em 0 .25em;font-weight:bold}\n"
    "input[type=text],input[type=email],input[type=url],input[type=password],input[type=search],textarea,"
    "select{display:block;width:100%;max-width:100%;margin:0;padding:.5em "
    ".6em;font:inherit;color:#111;background:#fff;border:1px solid #767676;border-radius:4px}\n"
    "textarea{min-height:8em;resize:vertical}\n"
    "button,input[type=submit]{margin:1.2em 0 0;padding:.55em "
    "1.4em;font:inherit;font-weight:bold;color:%s;background:%s;border:2px solid "
    "%s;border-radius:4px;cursor:pointer}\n"
    "button:hover,button:focus{color:%s;background:%s;border-color:%s}\n"
    ".pq-error{font-weight:bold}\n"
    ".pq-errors{margin:1em 0 1.5em;padding:.6em 1em;border:2px solid "
    "%s;border-left-width:.5em;border-radius:4px}\n"
    ".pq-errors ul{margin:.2em 0;padding-left:1.2em}\n"
    ".pq-notice{margin:1em 0 1.5em;padding:.3em 1em;border-left:.3em solid %s}\n"
    ".pq-notice p{margin:.4em 0}\n"
    ".pq-hp{position:absolute;left:-10000px;top:auto;width:1px;height:1px;overflow:hidden}\n"
    ".pq-pages p{display:flex;flex-wrap:wrap;align-items:center;gap:.5em 1.5em;margin:1.5em 0}\n"
    ".pq-pages a{display:inline-block;padding:.4em 0}\n"
    ".pq-entry{margin:0;padding:.4em 0 .9em;border-bottom:1px solid %s;border-bottom-color:color-mix(in "
    "srgb,%s 30%,%s)}\n"
    ".pq-entry h2{font-size:1.15em;margin:.6em 0 .1em}\n"
    ".pq-entry pre{white-space:pre-wrap;overflow-wrap:anywhere}\n"
    ".pq-entry blockquote{margin:.5em 0;padding-left:1em;border-left:3px solid %s}\n"
    ".pq-actions{margin:.2em 0 0}\n"
    ".pq-actions a{display:inline-block;padding:.45em 0;margin-right:1.5em}\n"
    ".pq-when,.pq-url{margin:0 0 .5em;font-size:max(.85em,12px)}\n"
    "form.pq-admin{display:inline-block;margin:.3em .6em .3em 0}\n"
    ".pq-admin button,.pq-quiet button{margin:0;padding:.3em "
    "1em;font-weight:normal;color:%s;background:transparent;border-color:%s}\n"
    ".pq-admin button:hover,.pq-admin button:focus,.pq-quiet button:hover,.pq-quiet "
    "button:focus{color:%s;background:transparent;border-color:%s}\n"
    ".pq-search .pq-row{display:flex;flex-wrap:wrap;gap:.5em}\n"
    ".pq-search .pq-row input{flex:1 1 12em;width:auto}\n"
    ".pq-search .pq-row button{margin:0}\n"
    ".pq-results{padding-left:2em}\n"
    ".pq-results li{margin:0 0 1.1em}\n"
    ".pq-results li>a:first-child{font-weight:bold}\n"
    "mark{color:#111;background:#ffe86b;padding:0 .1em}\n"
    "footer{margin-top:2.5em;padding-top:.6em;border-top:1px solid %s;border-top-color:color-mix(in srgb,%s "
    "30%,%s);font-size:max(.9em,12px)}\n"
    "@media "
    "(max-width:600px){body{padding:.75em}h1{font-size:1.5em}input[type=text],input[type=email],input[type="
    "url],input[type=password],input[type=search],textarea,select{font-size:max(1em,16px)}input,select,"
    "button{min-height:44px}}\n"
    "/* The values this sheet was made from, listed on the sample page. */\n"
    "#pq-bg::after{content:\"%s\"}\n"
    "#pq-fg::after{content:\"%s\"}\n"
    "#pq-font::after{content:\"%s\"}\n"
    "#pq-link::after{content:\"%s\"}\n"
    "#pq-hover::after{content:\"%s\"}\n"
    "#pq-align::after{content:\"%s\"}\n"
    "#pq-size::after{content:\"%s\"}\n"
    "#pq-border::after{content:\"%s\"}\n";

constexpr std::string_view kFieldSeparator = "|=|";

// Value indexes, as preview_values leaves them (0, the banner, is unused).
enum Value : int { Bg = 1, Fg, Font, Link, Hover, Align, Size, Border };

// What fills each slot, in order: the scripts' sheet, then the list.
constexpr std::array<int, 39> kSlots = {
    Bg,     Fg,    Font,  Size, Align,                       // body
    Link,                                                    // a
    Hover,                                                   // a:hover
    Link,                                                    // :focus-visible
    Border, Fg,                                              // table
    Border, Fg,                                              // td, th
    Bg,     Link,  Link,                                     // button
    Bg,     Hover, Hover,                                    // button:hover
    Fg,                                                      // .pq-errors
    Link,                                                    // .pq-notice
    Fg,     Fg,    Bg,                                       // .pq-entry
    Fg,                                                      // .pq-entry blockquote
    Link,   Link,                                            // .pq-admin button
    Hover,  Hover,                                           // .pq-admin button:hover
    Fg,     Fg,    Bg,                                       // footer
    Bg,     Fg,    Font,  Link, Hover, Align, Size, Border,  // the list
};

}  // namespace

std::string_view preview_template() { return kTemplate; }

std::vector<std::string> preview_values(const SettingValues& values) {
  std::vector<std::string> texts;
  for (const CatalogueEntry& entry : settings_of(SettingPage::Style)) {
    std::string text = values.text(entry.value_widget_name());
    text.resize(std::min(text.size(), text.find(kFieldSeparator)));
    texts.push_back(std::move(text));
  }
  return texts;
}

std::string fill_preview(const std::vector<std::string>& values) {
  std::string out;
  out.reserve(kTemplate.size() + 256);
  std::size_t slot = 0, start = 0;
  for (std::size_t at = kTemplate.find("%s"); at != std::string_view::npos;
       at = kTemplate.find("%s", start)) {
    out.append(kTemplate.substr(start, at - start));
    const auto index = static_cast<std::size_t>(slot < kSlots.size() ? kSlots[slot] : values.size());
    if (index < values.size()) out += values[index];
    ++slot;
    start = at + 2;
  }
  out.append(kTemplate.substr(start));
  return out;
}

}  // namespace pq

#include "appearance/core/style_preview.hpp"

#include <algorithm>
#include <array>

namespace pq {
namespace {

// The fields' texts come from the window as UTF-8, and the sheet says so.
constexpr std::string_view kTemplate =
    "@charset \"UTF-8\";\n"
    "<!--\n"
    "body, span {background-color: %s; color: %s; font-family: %s; font: %s;text-align: %s;}\n"
    "input, select {background: %s; color: %s; font-family: %s; font: %s; border: 1px solid %s;}\n"
    "textarea {scrollbar-base-color: %s; background: %s;color: %s; font-family: %s; font: %s; border: 1px "
    "solid %s;}\n"
    "a, a:link, a:visited {color: %s; text-decoration: none; font-family: %s;}\n"
    "a:hover, a:active {color: %s; text-decoration: none; font-family: %s;}\n"
    "h2, td.lyt {background: %s; color: %s; font-family: %s;}\n"
    "div.thed {color: %s; font-family: %s;text-align: %s;}\n"
    "table {border: %s solid %s;font: %s;}\n"
    "td {border: %s solid %s;}\n"
    "tr.gb {background: %s; color: %s; font-family: %s;}\n"
    "td.gb {background: %s; color: %s; font-family: %s;border: %s solid %s;}\n"
    "//-->\n"
    "\n";

constexpr std::string_view kFieldSeparator = "|=|";

// Value indexes, as preview_values leaves them.
enum Value : int { Bg = 1, Fg, Font, Link, Hover, Align, Size, Border, Fixed85 = -1 };

// What fills each slot, in order. Form fields, headings and the gb cells
// swap the page's foreground and background.
constexpr std::array<int, 39> kSlots = {
    Bg,     Fg,   Font,  Size,    Align,          // body, span
    Fg,     Bg,   Font,  Fixed85, Link,           // input, select
    Link,   Fg,   Bg,    Font,    Fixed85, Link,  // textarea
    Link,   Font,                                 // a
    Hover,  Font,                                 // a:hover
    Fg,     Bg,   Font,                           // h2, td.lyt
    Hover,  Font, Align,                          // div.thed
    Border, Fg,   Size,                           // table
    Border, Fg,                                   // td
    Link,   Bg,   Font,                           // tr.gb
    Fg,     Bg,   Font,  Border,  Bg,             // td.gb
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
    const int index = slot < kSlots.size() ? kSlots[slot] : Fixed85;
    if (index == Fixed85) {
      out += "85%";
    } else if (static_cast<std::size_t>(index) < values.size()) {
      out += values[static_cast<std::size_t>(index)];
    }
    ++slot;
    start = at + 2;
  }
  out.append(kTemplate.substr(start));
  return out;
}

}  // namespace pq

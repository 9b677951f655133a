#include "appearance/core/style_preview.hpp"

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

constexpr std::string_view kSeparator = "|\n|";
constexpr std::string_view kFieldSeparator = "|=|";

// Value indexes, as preview_values leaves them.
enum Value : int { Bg = 2, Fg, Font, Link, Hover, Align, Size, Border, Fixed85 = -1 };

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

std::vector<std::string> split(std::string_view text, std::string_view separator, std::size_t max_parts) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < max_parts) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

}  // namespace

std::string_view preview_template() { return kTemplate; }

std::vector<std::string> preview_values(std::string_view buffer) {
  std::vector<std::string> elements = split(buffer, kSeparator, std::string_view::npos);
  for (std::size_t i = 2; i < elements.size(); ++i) {
    std::vector<std::string> fields = split(elements[i], kFieldSeparator, 3);
    if (fields.size() >= 2) elements[i] = std::move(fields[1]);
  }
  return elements;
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

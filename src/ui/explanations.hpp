// SPDX-License-Identifier: MIT
// The texts of the nine explanation panes beside the settings tables, and
// the one function that puts such a text into its pane.
#pragma once

#include <string_view>
#include <vector>

#include <gtkmm.h>

namespace pq {

// One heading with the lines that explain it. The heading carries no line
// break of its own; the body ends with one.
struct ExplanationSection {
  std::string_view heading;
  std::string_view body;
};

// The whole text of one pane: its sections in order, then a closing
// paragraph (ending in a line break) that points to the FAQ.
struct Explanation {
  std::string_view pane;  // the pane's widget name, "CSHTxt" ... "LoginHelpTxt"
  std::vector<ExplanationSection> sections;
  std::string_view closing;
};

// All nine pane texts: the two upper pages, then the seven script pages in
// lower-notebook order.
const std::vector<Explanation>& all_explanations();

// The text of the pane with that widget name, or nullptr.
const Explanation* explanation_for(std::string_view pane);

// Headings and the closing paragraph are drawn in this colour through a tag
// of this name; bodies keep the pane's own colour.
inline constexpr const char* kHeadingTagName = "heading";
Gdk::RGBA heading_colour();

// Replaces the pane's text with `text`: each heading followed by a line
// break, then its body; the closing paragraph last.
void fill_explanation(Gtk::TextView& pane, const Explanation& text);

}  // namespace pq

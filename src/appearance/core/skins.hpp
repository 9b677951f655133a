// The skins: four colour schemes built into the program and the one the
// user writes, all in GTK 3 CSS, and the rules that pick one and order
// their rules.
#pragma once

#include <string>
#include <string_view>

namespace pq {

inline constexpr int kSkinCount = 5;  // 1 Night, 2 Light, 3 Sky, 4 Blood, 5 Custom
inline constexpr int kCustomSkin = 5;
inline constexpr const char* kCustomSkinPath = "skins/custom_skin.pqskin";

// The skin a selector asks for: its length in characters (the menu items
// pass "1" to "55555", project files store the digit repeated). 0 for a
// length that names no skin.
int skin_of_selector(std::string_view selector);

// The style sheet of built-in skin 1..4; empty for any other number. All
// four are one sheet filled from four palettes.
std::string_view builtin_skin_css(int skin);

// The program's own additions to any theme, drawn below every skin: the
// muted look of an entry or text box that its option check button keeps
// locked, the light page under the dark-blue headings of the explanation
// panes and the Manual, and a clearly visible focus ring.
inline constexpr const char* kLockedFieldClass = "locked";
inline constexpr const char* kLightPageClass = "light-page";
std::string_view base_look_css();

// A sheet cut in two: the rules that select a widget by its name
// ("#pqHlpLabel1") and the rest. At-rules (colour definitions) go into
// both. A rule whose selector list mixes the two is split by selector.
// The toolkit's own names ("#gtk-combobox-popup-menu") name parts of a
// kind of widget, not a widget of the program, and stay with the rest.
struct SplitSheet {
  std::string by_kind;
  std::string by_name;
};
SplitSheet split_by_widget_name(std::string_view css);

}  // namespace pq

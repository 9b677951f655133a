// The skins: four colour schemes built into the program and the one the
// user writes, all in GTK 3 CSS, and the rule that picks one.
#pragma once

#include <string_view>

namespace pq {

inline constexpr int kSkinCount = 5;  // 1 Night, 2 Light, 3 Sky, 4 Blood, 5 Custom
inline constexpr int kCustomSkin = 5;
inline constexpr const char* kCustomSkinPath = "skins/custom_skin.pqskin";

// The skin a selector asks for: its length in characters (the menu items
// pass "1" to "55555", project files store the digit repeated). 0 for a
// length that names no skin.
int skin_of_selector(std::string_view selector);

// The style sheet of built-in skin 1..4; empty for any other number.
std::string_view builtin_skin_css(int skin);

// Drawn above every skin: an entry or text box that its option check button
// keeps locked looks muted, whatever the skin says about fields.
inline constexpr const char* kLockedFieldClass = "locked";
std::string_view locked_field_css();

}  // namespace pq

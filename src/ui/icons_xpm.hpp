// SPDX-License-Identifier: MIT
// The built-in pictures as XPM data (src/ui/icons_xpm.cpp, written by
// tools/draw_icons.py).
#pragma once

#include <string_view>

namespace pq {

// The XPM lines of the picture called `name` ("deco_xpm", "new_xpm", ...,
// "exit_xpm"), ready for Gdk::Pixbuf::create_from_xpm_data; nullptr for any
// other name.
const char* const* icon_xpm_data(std::string_view name);

}  // namespace pq

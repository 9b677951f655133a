// SPDX-License-Identifier: MIT
// The text of the built-in manual, as the Manual window inserts it.
#pragma once

#include <span>

namespace pq {

// A heading, drawn in the heading colour, and the body that follows it in
// the text box's own colour (nullptr: none).
struct ManualRow {
  const char* heading;
  const char* body;
};

inline constexpr const char* kManualHeadingColour = "#0000BB";

// The 54 rows in the order they are inserted.
std::span<const ManualRow> manual_rows();

}  // namespace pq

// SPDX-License-Identifier: MIT
// The style sheet that Preview Style writes: the page-style records of the
// style walk turned into the values of a small CSS template.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pq {

inline constexpr const char* kPreviewSeed = "dud|=|dud|=|0|";
inline constexpr const char* kStyleDemoCss = "ref/styledemo.css";
inline constexpr const char* kStyleDemoPage = "ref/styledemo.html";
inline constexpr const char* kPreviewFailedText =
    "An error occurred while attempting Preview Style\nPlease check file: ref/styledemo.css\nand retry.";

// The template itself: 39 "%s" slots.
std::string_view preview_template();

// Splits the walk's buffer (seed record first) into its records and keeps
// the value of every record from index 2 on: index 2 is BgColor, then
// FgColor, FontFamily, LinkColor, LinkHoverColor, BodyAlign, FontSize and
// TableBorder at 9. Indexes 0 and 1 stay as they were and are not used.
std::vector<std::string> preview_values(std::string_view buffer);

// The template with every slot filled from `values`; a value the list does
// not reach fills its slots with nothing.
std::string fill_preview(const std::vector<std::string>& values);

}  // namespace pq

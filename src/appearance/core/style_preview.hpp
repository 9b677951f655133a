// The style sheet that Preview Style writes: the page-style settings turned
// into the values of a small CSS template.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/core/catalogue.hpp"

namespace pq {

inline constexpr const char* kStyleDemoCss = "ref/styledemo.css";
inline constexpr const char* kStyleDemoPage = "ref/styledemo.html";
inline constexpr const char* kPreviewFailedText =
    "An error occurred while attempting Preview Style\nPlease check file: ref/styledemo.css\nand retry.";

// The template itself: 39 "%s" slots.
std::string_view preview_template();

// The texts of the nine page-style settings in record order (BannerPath,
// BgColor, FgColor, FontFamily, LinkColor, LinkHoverColor, BodyAlign,
// FontSize, TableBorder), whether or not their options are ticked, each cut
// before its first "|=|" as a saved project would give it back.
std::vector<std::string> preview_values(const SettingValues& values);

// The template with every slot filled from `values`; a value the list does
// not reach fills its slots with nothing.
std::string fill_preview(const std::vector<std::string>& values);

}  // namespace pq

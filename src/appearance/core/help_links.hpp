// SPDX-License-Identifier: MIT
// Where the Help menu leads outside the program.
#pragma once

namespace pq {

// The vendor's home page: Help > WebSite and the image strip at the left of
// the main window open it.
inline constexpr const char* kVendorHomePage = "https://www.tqtq.example/perl-qorver/";

// The FAQ, installed with the program, relative to the working directory.
inline constexpr const char* kFaqPage = "faq/index.html";

}  // namespace pq

// SPDX-License-Identifier: MIT
// Turning what the program hands to the desktop into a URI the desktop's
// opener accepts.
#pragma once

#include <string>
#include <string_view>

namespace pq {

// True for a web address or any other text that starts with a URI scheme
// followed by "://" (http://example.com/); such targets go out unchanged.
bool is_uri(std::string_view target);

// Backslash separators of the directory form become "/".
std::string to_host_path(std::string_view directory_form);

// A URI for `target`: a URI stays as it is; a path is given host separators,
// made absolute under `working_dir` when relative, and written as a file://
// URI with every byte outside the unreserved set percent-encoded.
std::string desktop_target_uri(std::string_view target, std::string_view working_dir);

}  // namespace pq

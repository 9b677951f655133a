// SPDX-License-Identifier: MIT
// Text rules shared by the settings header, the record writer and the
// support files.
#pragma once

#include <string>
#include <string_view>

namespace pq {

// Puts a backslash before every backslash, "@", "$" and double quote, so
// that the text reads back unchanged inside a Perl double-quoted string.
std::string perl_escape(std::string_view text);

// Appends one "/" unless the text already ends in one.
std::string append_url_slash(std::string_view text);

// The directory form of an output folder: a closing backslash unless the
// text ends in "/" or "\", then every "/" turned into "\". "" gives "\".
std::string normalise_output_dir(std::string_view text);

// True for a directory form that names the file system's root ("\", as
// an empty, "/" or "\" folder becomes, or any run of separators alone).
bool is_root_directory(std::string_view directory_form);

// Escapes & < > " ' for HTML text and attribute values.
std::string html_escape(std::string_view text);

// True when the text holds a carriage return or a line feed.
bool has_line_break(std::string_view text);

}  // namespace pq

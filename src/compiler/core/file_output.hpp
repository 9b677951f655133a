// SPDX-License-Identifier: MIT
// Writing what a compile produces: the script (settings header, then the
// copied template) and the filled support files. Each is written beside its
// target and renamed into place only when complete, so a failure leaves the
// previous file as it was and nothing half-written. Every failure becomes
// one alert.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/alert_text.hpp"
#include "app/core/script_kind.hpp"
#include "common/core/atomic_file.hpp"

namespace pq {

struct FileAlert {
  std::string text;
  AlertKind kind;
};
using FileAlerts = std::vector<FileAlert>;

// A file as alerts name it and as the host opens it. The program's output
// paths are in directory form (backslash separators) and are turned into
// host paths only here; the command-line tool passes host paths as they are.
struct FilePath {
  std::string shown;
  std::string host;
};
FilePath from_directory_form(std::string_view path);
FilePath host_file(std::string_view path);

// The script: the header, then the template's bytes directly behind it.
// Nothing of the template is read when the script cannot be opened. True
// when the script is in place.
bool write_script_file(const FilePath& path, std::string_view header, const FilePath& template_path,
                       FileAlerts& alerts);

enum class SupportPass { Snippets, Readme, Eula };

// What "$SITENAME$" and "$SCRIPTURL$" become in one support file.
struct SupportValues {
  std::string site_name;
  std::string script_url;
};

// The snippets get the script's URL, the read-me the URL of its folder (with
// a closing "/"), the agreement the folder as typed. The two HTML files get
// HTML text; the agreement is plain text and gets the values unchanged.
SupportValues support_values(SupportPass pass, ScriptKind kind, std::string_view site_name,
                             std::string_view url_dir);

// "<root>/<kind>/<kind>.scriptlets.pqtmplt" and its siblings.
std::string support_template_path(std::string_view templates_root, SupportPass pass, ScriptKind kind);
// "<dir><kind>.scriptlets.html", "<dir><kind>.readme.html", "<dir><kind>.eula".
std::string support_output_path(std::string_view output_dir, SupportPass pass, ScriptKind kind);
// "<root>/<kind>/<kind>.cgi.pqtmplt".
std::string script_template_path(std::string_view templates_root, ScriptKind kind);

// One piece with every placeholder replaced, left to right; inserted values
// are not searched again.
std::string fill_piece(std::string_view piece, const SupportValues& values);

// Streams a support template into `out` in pieces of at most 199 bytes,
// each ending after a line feed or at its 199th byte, so a placeholder cut
// by a piece boundary stays as it is.
StreamErrors fill_support_stream(std::FILE* in, std::FILE* out, const SupportValues& values);

// Fills `template_path` into `output_path`. The output is not touched when
// the template cannot be opened. True when the file is in place.
bool write_support_from(const FilePath& template_path, const FilePath& output_path,
                        const SupportValues& values, FileAlerts& alerts);

}  // namespace pq

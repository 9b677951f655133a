// SPDX-License-Identifier: MIT
// One kind compiled into its files without a window: the script, its
// snippets, its read-me and, for two kinds, its agreement text, written
// with the same functions as the window's compile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/script_kind.hpp"
#include "common/core/catalogue.hpp"
#include "compiler/core/file_output.hpp"

namespace pq {

struct KindFilesResult {
  bool written = false;
  bool stopped = false;    // a setting was refused before any file was opened
  std::string output_dir;  // the folder the files went to (host form)
};

// Writes every file of `kind` from `values`, templates read from
// `templates_root`. The folder is the one the settings name (directory
// form, relative to the working directory) unless `output_dir_override`
// gives a host folder. All files are first written beside their targets
// and moved into place only when every one of them is complete, so a kind
// that fails leaves its previous files exactly as they were. Each failure
// is one alert, with the texts the window shows.
KindFilesResult write_kind_files(ScriptKind kind, const SettingValues& values,
                                 std::string_view templates_root,
                                 const std::optional<std::string>& output_dir_override, FileAlerts& alerts);

}  // namespace pq

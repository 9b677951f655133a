// One kind compiled into its files: the one path from settings values to
// written files, for the window's Compile and for the command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/script_kind.hpp"
#include "common/core/catalogue.hpp"
#include "compiler/core/file_output.hpp"

namespace pq {

// When the files of a kind take the place of the old ones.
enum class CommitPolicy {
  // Each file replaces its old one as soon as it is complete. A script that
  // cannot be written stops the kind before its support files; a support
  // file that fails does not stop the next one (the window's Compile).
  EachFile,
  // Every file is first written beside its target, and all are moved into
  // place only when every one of them is complete, so a kind that fails
  // leaves its previous files exactly as they were (the command).
  WholeKind,
};

struct KindFilesResult {
  bool written = false;    // every file of the kind is in place
  bool stopped = false;    // a setting was refused before any file was opened
  std::string directory;   // the settings' folder in directory form, unless stopped
  std::string output_dir;  // the folder the files went to (host form), once written
};

// Writes every file of `kind` from `values`, templates read from
// `templates_root`: the script (settings header, then the template), its
// snippets, its read-me and, for two kinds, its agreement text. The folder
// is the one the settings name (directory form, relative to the working
// directory) unless `output_dir_override` gives a host folder. Each failure
// is one alert, with the texts the window shows, in the order met.
KindFilesResult write_kind_files(ScriptKind kind, const SettingValues& values,
                                 std::string_view templates_root,
                                 const std::optional<std::string>& output_dir_override, CommitPolicy policy,
                                 FileAlerts& alerts);

}  // namespace pq

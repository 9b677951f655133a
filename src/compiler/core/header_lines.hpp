// SPDX-License-Identifier: MIT
// The Perl settings header of a compiled script, built from plain values so
// that it does not depend on where they are read from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/alert_text.hpp"
#include "app/core/script_kind.hpp"
#include "common/core/catalogue.hpp"

namespace pq {

// Why a walk stopped: what show_alert is given.
struct WalkStop {
  std::string text;  // the field's label for MtField, the whole message otherwise
  AlertKind kind;
};

struct WalkLines {
  // Buffer entries in order; on a stop, the ones built before it.
  std::vector<std::string> entries;
  std::optional<WalkStop> stop;
  // Page walks that passed every check: the output folder in directory form.
  std::optional<std::string> output_dir;
};

// Lines 1 to 5. For Search the Admin Email and Sendmail lines are left out,
// though the Admin Email must still be filled in.
WalkLines generic_lines(const SettingValues& values, ScriptKind kind);

// The nine style lines; options that are off give fixed defaults.
WalkLines style_lines(const SettingValues& values);

// The page's URL line, its own lines and its output folder.
WalkLines page_lines(ScriptKind kind, const SettingValues& values);

// The whole header of one kind, entries joined by line feeds (no line feed
// after the last), as a compile writes it.
struct CompiledHeader {
  std::string text;
  std::optional<WalkStop> stop;
  std::string output_dir;  // directory form; empty on a stop
};
CompiledHeader compile_header(ScriptKind kind, const SettingValues& values);

// "output/<kind>/": where a kind goes while its output option is off.
std::string default_output_dir(ScriptKind kind);

// The script's path: the folder in directory form, the file name, ".cgi".
std::string script_path(std::string_view output_dir, ScriptKind kind);

// The alert label of an empty URL folder and output folder of a kind.
std::string url_dir_label(ScriptKind kind);
std::string output_dir_label(ScriptKind kind);

// Entries joined by one line feed, none after the last.
std::string join_entries(const std::vector<std::string>& entries);

}  // namespace pq

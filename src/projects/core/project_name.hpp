// SPDX-License-Identifier: MIT
// What a project may be called, and the window titles that carry its name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pq {

inline constexpr std::string_view kBaseTitle = "#!/perl -qorver";
inline constexpr std::string_view kNoSavedProjects = "No Saved Projects";

// The first rule a name breaks, checked in this order.
enum class NameProblem {
  None,
  Empty,
  TooLong,    // 30 characters or more
  Forbidden,  // one of \ / : * ? " < > |
};

// The rules for a name typed into the Save dialog ("No Saved Projects", the
// Load dialog's stand-in for no name, counts as empty). Length counts UTF-8
// characters, not bytes.
NameProblem check_project_name(std::string_view name);

// The message the Save dialog shows for a problem (empty for None).
std::string name_problem_message(NameProblem problem);

// Open and Delete take whatever the Load dialog's entry holds, listed or
// typed. Only a name that stays inside proj/ is acceptable: no "/" or "\",
// and neither "." nor "..".
bool stays_in_project_dir(std::string_view name);

// "proj/<name>" for a name that stays inside proj/, otherwise nothing.
std::optional<std::string> project_file_path(std::string_view name);

// The main window's title with no project, or with `name` current.
std::string window_title(const std::optional<std::string>& name);

// Leading and trailing white space removed (blank, tab, CR, LF, VT, FF).
std::string_view trim_blanks(std::string_view text);

}  // namespace pq

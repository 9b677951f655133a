// SPDX-License-Identifier: MIT
#include "projects/core/project_name.hpp"

namespace pq {

namespace {

constexpr std::string_view kForbidden = "\\/:*?\"<>|";
constexpr std::size_t kMaxCharacters = 29;

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;  // continuation bytes do not start a character
  }
  return count;
}

}  // namespace

NameProblem check_project_name(std::string_view name) {
  // The Load dialog's "nothing saved yet" entry is no name either.
  if (name.empty() || name == kNoSavedProjects) return NameProblem::Empty;
  if (utf8_length(name) > kMaxCharacters) return NameProblem::TooLong;
  if (name.find_first_of(kForbidden) != std::string_view::npos) return NameProblem::Forbidden;
  return NameProblem::None;
}

std::string name_problem_message(NameProblem problem) {
  switch (problem) {
    case NameProblem::None:
      return {};
    case NameProblem::Empty:
      return "You must choose a Project Name";
    case NameProblem::TooLong:
      return "Your Project Name must be\nless than 30 characters!";
    case NameProblem::Forbidden:
      return "Your Project Name must\nNOT contain: \\ / : * ? \" < > |";
  }
  return {};
}

bool stays_in_project_dir(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string_view::npos;
}

std::optional<std::string> project_file_path(std::string_view name) {
  if (!stays_in_project_dir(name)) return std::nullopt;
  return "proj/" + std::string(name);
}

std::string window_title(const std::optional<std::string>& name) {
  std::string title(kBaseTitle);
  if (name) title += " - " + *name;
  return title;
}

std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

}  // namespace pq

// SPDX-License-Identifier: MIT
// The seven kinds of script, in the order of the lower notebook's pages.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace pq {

enum class ScriptKind : int {
  Feedback = 0,
  Referral = 1,
  Maillist = 2,
  Search = 3,
  MsgBoard = 4,
  Guestbook = 5,
  Login = 6,
};

inline constexpr int kScriptKindCount = 7;

inline constexpr std::array<ScriptKind, kScriptKindCount> kAllScriptKinds = {
    ScriptKind::Feedback, ScriptKind::Referral,  ScriptKind::Maillist, ScriptKind::Search,
    ScriptKind::MsgBoard, ScriptKind::Guestbook, ScriptKind::Login};

// Widget-name prefix: "Feedback" as in FeedbackUrlDirTxt.
constexpr std::string_view widget_prefix(ScriptKind kind) {
  constexpr std::array<std::string_view, kScriptKindCount> names = {
      "Feedback", "Referral", "Maillist", "Search", "MsgBoard", "Guestbook", "Login"};
  return names[static_cast<int>(kind)];
}

// Lower-case name used for template folders and output files.
constexpr std::string_view file_name(ScriptKind kind) {
  constexpr std::array<std::string_view, kScriptKindCount> names = {
      "feedback", "referral", "maillist", "search", "msgboard", "guestbook", "login"};
  return names[static_cast<int>(kind)];
}

// The kind whose file name is `name`, ignoring ASCII case ("Feedback",
// "feedback"), as the command-line tools take kinds.
constexpr std::optional<ScriptKind> kind_from_file_name(std::string_view name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (ScriptKind kind : kAllScriptKinds) {
    const std::string_view known = file_name(kind);
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < known.size() && same; ++i) same = lower(name[i]) == known[i];
    if (same) return kind;
  }
  return std::nullopt;
}

// Maillist and Login are the two kinds that ship an agreement text.
constexpr bool has_eula(ScriptKind kind) { return kind == ScriptKind::Maillist || kind == ScriptKind::Login; }

constexpr bool is_valid_kind(int index) { return index >= 0 && index < kScriptKindCount; }

}  // namespace pq

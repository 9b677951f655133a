// SPDX-License-Identifier: MIT
// Kinds named on a command line: any ASCII case of the file name, nothing
// else.
#include "app/core/script_kind.hpp"

#include <gtest/gtest.h>

namespace pq {
namespace {

TEST(ScriptKind, KindFromFileName) {
  const struct {
    std::string_view name;
    std::optional<ScriptKind> kind;
  } cases[] = {
      {"feedback", ScriptKind::Feedback}, {"MsgBoard", ScriptKind::MsgBoard}, {"LOGIN", ScriptKind::Login},
      {"msgboar", std::nullopt},          {"feedbacks", std::nullopt},        {"", std::nullopt},
      {"guest book", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_from_file_name(c.name), c.kind) << c.name;
  for (ScriptKind kind : kAllScriptKinds) EXPECT_EQ(kind_from_file_name(file_name(kind)), kind);
}

}  // namespace
}  // namespace pq

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "app/core/alert_text.hpp"
#include "app/core/desktop_target.hpp"

namespace pq {
namespace {

TEST(DesktopTarget, UrisPassUnchangedAndPathsBecomeFileUris) {
  struct Case {
    const char* target;
    const char* uri;
  } cases[] = {
      {"http://www.example.com/", "http://www.example.com/"},
      {"https://example.com/a b?x=1", "https://example.com/a b?x=1"},
      {"output", "file:///work/tree/output"},
      {"output\\guestbook\\", "file:///work/tree/output/guestbook/"},
      {"ref/styledemo.html", "file:///work/tree/ref/styledemo.html"},
      {"\\srv\\out\\", "file:///srv/out/"},
      {"/abs/My Site/100%.html", "file:///abs/My%20Site/100%25.html"},
      {"caf\xc3\xa9/", "file:///work/tree/caf%C3%A9/"},
      // Not a scheme: a relative path that merely contains a colon.
      {"C:/web/out/", "file:///work/tree/C%3A/web/out/"},
      {"mailto:x@example.com", "file:///work/tree/mailto%3Ax%40example.com"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop_target_uri(c.target, "/work/tree"), c.uri) << c.target;
  }
  EXPECT_EQ(desktop_target_uri("faq/index.html", "/work/tree/"), "file:///work/tree/faq/index.html");
}

TEST(AlertText, FileErrorWithoutPathStillReadsAsASentence) {
  EXPECT_EQ(compose_alert_text("", AlertKind::FileError),
            "Cant open file:\n(no file name was given)\nPlease make sure directory\nexists and retry.");
  EXPECT_EQ(compose_alert_text("50%", AlertKind::MtField),
            "50% field empty!\nCompile not executed!\nPlease complete the field and retry.");
}

}  // namespace
}  // namespace pq

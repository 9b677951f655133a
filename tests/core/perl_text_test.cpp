// SPDX-License-Identifier: MIT
#include "common/core/perl_text.hpp"

#include <gtest/gtest.h>

namespace pq {
namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(PerlEscape, PrefixesTheFourPerlStringSpecialsAndNothingElse) {
  const Case cases[] = {
      {"", ""},
      {"plain text #0000A0 sans-serif", "plain text #0000A0 sans-serif"},
      {"a\\b", "a\\\\b"},
      {"a\\\\b", "a\\\\\\\\b"},
      {"@x", "\\@x"},
      {"$x", "\\$x"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"\\@$\"", "\\\\\\@\\$\\\""},
      {"line1\nline2\ttab 'q' %s {}", "line1\nline2\ttab 'q' %s {}"},
  };
  for (const auto& c : cases) EXPECT_EQ(perl_escape(c.in), c.out) << c.in;
}

TEST(AppendUrlSlash, AddsOneSlashOnlyWhenMissing) {
  const Case cases[] = {
      {"x", "x/"}, {"x/", "x/"}, {"x//", "x//"}, {"http://h/cgi-bin", "http://h/cgi-bin/"}, {"a\\", "a\\/"}};
  for (const auto& c : cases) EXPECT_EQ(append_url_slash(c.in), c.out) << c.in;
}

TEST(NormaliseOutputDir, GivesTheDirectoryForm) {
  const Case cases[] = {
      {"output/feedback/", "output\\feedback\\"},
      {"output/login", "output\\login\\"},
      {"out", "out\\"},
      {"C:\\web\\", "C:\\web\\"},
      {"C:\\web\\out\\", "C:\\web\\out\\"},
      {"C:/web/out", "C:\\web\\out\\"},
      {"", "\\"},
      {"/", "\\"},
      {"a//", "a\\\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_output_dir(c.in), c.out) << c.in;
}

TEST(IsRootDirectory, SeesFoldersOfSeparatorsAlone) {
  for (const char* root : {"", "/", "\\", "//", "\\/\\"}) {
    EXPECT_TRUE(is_root_directory(normalise_output_dir(root))) << root;
  }
  for (const char* folder : {"output/feedback/", "/var/www/", "a", ".", "\\x\\"}) {
    EXPECT_FALSE(is_root_directory(normalise_output_dir(folder))) << folder;
  }
}

TEST(HtmlEscape, EscapesMarkupAndQuotes) {
  EXPECT_EQ(html_escape("<a href=\"x\" title='y'>Tom & Jerry</a>"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;Tom &amp; Jerry&lt;/a&gt;");
  EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(html_escape("$SITENAME$ caf\xc3\xa9"), "$SITENAME$ caf\xc3\xa9");
}

TEST(HasLineBreak, SeesCarriageReturnsAndLineFeeds) {
  EXPECT_FALSE(has_line_break("/usr/bin/perl -w"));
  EXPECT_TRUE(has_line_break("/usr/bin/perl\nsystem 1"));
  EXPECT_TRUE(has_line_break("/usr/bin/perl\r"));
}

}  // namespace
}  // namespace pq

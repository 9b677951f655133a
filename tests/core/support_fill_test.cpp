// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "compiler/core/file_output.hpp"

namespace pq {
namespace {

namespace fs = std::filesystem;

const SupportValues kValues{"Hill Farm", "http://h/cgi-bin/feedback.cgi"};

TEST(FillPiece, ReplacesBothPlaceholdersLeftToRight) {
  const std::pair<std::string, std::string> cases[] = {
      {"Visit $SITENAME$ at $SCRIPTURL$ today\n", "Visit Hill Farm at http://h/cgi-bin/feedback.cgi today\n"},
      {"$SITENAME$ and $SITENAME$ again\n", "Hill Farm and Hill Farm again\n"},
      {"$sitename$ $SiteName$ SITENAME $SITENAME", "$sitename$ $SiteName$ SITENAME $SITENAME"},
      {"$$SITENAME$$", "$Hill Farm$"},
      {"no placeholders\n", "no placeholders\n"},
      {"", ""},
  };
  for (const auto& [piece, filled] : cases) EXPECT_EQ(fill_piece(piece, kValues), filled) << piece;
  // Inserted values are not searched again.
  EXPECT_EQ(fill_piece("[$SITENAME$]", {"$SCRIPTURL$", "u"}), "[$SCRIPTURL$]");
}

TEST(SupportValues, EachPassGetsItsOwnUrlAndOnlyHtmlIsEscaped) {
  const std::string site = "Tom & \"Jerry's\" <b>";
  const SupportValues snippets =
      support_values(SupportPass::Snippets, ScriptKind::Feedback, site, "http://h/a?x=1&y");
  EXPECT_EQ(snippets.site_name, "Tom &amp; &quot;Jerry&#39;s&quot; &lt;b&gt;");
  EXPECT_EQ(snippets.script_url, "http://h/a?x=1&amp;y/feedback.cgi");
  const SupportValues readme = support_values(SupportPass::Readme, ScriptKind::Login, site, "http://h/cgi/");
  EXPECT_EQ(readme.site_name, snippets.site_name);
  EXPECT_EQ(readme.script_url, "http://h/cgi/");
  const SupportValues eula = support_values(SupportPass::Eula, ScriptKind::Login, site, "http://h/a?x=1&y");
  EXPECT_EQ(eula.site_name, site);
  EXPECT_EQ(eula.script_url, "http://h/a?x=1&y");
  EXPECT_EQ(support_values(SupportPass::Snippets, ScriptKind::Guestbook, "s", "d/").script_url,
            "d/guestbook.cgi");
}

TEST(SupportPaths, FollowTheKindsFileName) {
  EXPECT_EQ(support_template_path("templates", SupportPass::Snippets, ScriptKind::MsgBoard),
            "templates/msgboard/msgboard.scriptlets.pqtmplt");
  EXPECT_EQ(support_template_path("templates", SupportPass::Eula, ScriptKind::Maillist),
            "templates/maillist/maillist.eula.pqtmplt");
  EXPECT_EQ(script_template_path("t", ScriptKind::Login), "t/login/login.cgi.pqtmplt");
  EXPECT_EQ(support_output_path("output\\login\\", SupportPass::Readme, ScriptKind::Login),
            "output\\login\\login.readme.html");
  EXPECT_EQ(support_output_path("out\\", SupportPass::Eula, ScriptKind::Login), "out\\login.eula");
}

std::string fill_through_stream(const std::string& text) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), in);
  std::rewind(in);
  const StreamErrors errors = fill_support_stream(in, out, kValues);
  EXPECT_FALSE(errors.read_error);
  EXPECT_FALSE(errors.write_error);
  std::rewind(out);
  std::string got;
  for (int c; (c = std::getc(out)) != EOF;) got.push_back(static_cast<char>(c));
  std::fclose(in);
  std::fclose(out);
  return got;
}

// A 250-byte line is two pieces of 199 and 51 bytes: a placeholder that
// straddles byte 199 stays literal, one wholly inside either piece is filled.
TEST(FillSupportStream, PiecesOf199BytesDecideWhatIsReplaced) {
  const std::string pad(195, 'x');
  // Bytes 196..205 hold "$SITENAME$": cut after byte 199.
  const std::string straddling = pad + "$SITENAME$" + std::string(44, 'y') + "\n";
  ASSERT_EQ(straddling.size(), 250u);
  EXPECT_EQ(fill_through_stream(straddling), straddling);

  // Ending exactly at byte 199: filled.
  const std::string fits = std::string(189, 'x') + "$SITENAME$" + "tail $SCRIPTURL$\n";
  EXPECT_EQ(fill_through_stream(fits),
            std::string(189, 'x') + "Hill Farm" + "tail http://h/cgi-bin/feedback.cgi\n");

  // A line of 198 characters and its line feed is one piece; the next line
  // starts a new one.
  const std::string two_lines = std::string(188, 'a') + "$SITENAME$\n$SCRIPTURL$";
  EXPECT_EQ(fill_through_stream(two_lines),
            std::string(188, 'a') + "Hill Farm\nhttp://h/cgi-bin/feedback.cgi");

  EXPECT_EQ(fill_through_stream(""), "");
  const std::string binary("a\0b$SITENAME$\r\n", 15);
  EXPECT_EQ(fill_through_stream(binary), std::string("a\0bHill Farm\r\n", 14));
}

class FileOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pq-files-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  FilePath at(const std::string& rel) const { return host_file((dir_ / rel).string()); }
  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(FileOutput, ScriptIsTheHeaderFollowedDirectlyByTheTemplate) {
  std::string big;
  for (int i = 0; i < 1000; ++i) big += "print \"$SITENAME$ line " + std::to_string(i) + "\";\n";
  write("t.pqtmplt", "# template start\n" + big);
  FileAlerts alerts;
  write_script_file(at("s.cgi"), "#!/usr/bin/perl\n\n$X = 1;", at("t.pqtmplt"), alerts);
  EXPECT_TRUE(alerts.empty());
  // Templates are copied byte for byte, placeholders included.
  EXPECT_EQ(read("s.cgi"), "#!/usr/bin/perl\n\n$X = 1;# template start\n" + big);
  // Truncated, not appended, on the next compile.
  write_script_file(at("s.cgi"), "H", at("t.pqtmplt"), alerts);
  EXPECT_EQ(read("s.cgi"), "H# template start\n" + big);
}

TEST_F(FileOutput, AFailedScriptLeavesThePreviousOneWholeAndNothingPartial) {
  FileAlerts alerts;
  write("s.cgi", "the script of the last compile");
  // Missing template: no header-only script that looks finished.
  EXPECT_FALSE(write_script_file(at("s.cgi"), "HEADER", at("none.pqtmplt"), alerts));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].kind, AlertKind::FileError);
  EXPECT_EQ(alerts[0].text, at("none.pqtmplt").shown);
  EXPECT_EQ(read("s.cgi"), "the script of the last compile");

  // Missing folder: named in directory form, and the template is not read.
  alerts.clear();
  write("t.pqtmplt", "body");
  const FilePath missing = from_directory_form((dir_ / "nodir").string() + "\\feedback.cgi");
  EXPECT_FALSE(write_script_file(missing, "HEADER", at("t.pqtmplt"), alerts));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, (dir_ / "nodir").string() + "\\feedback.cgi");
  EXPECT_EQ(alerts[0].kind, AlertKind::FileError);

  // A template that cannot be read (a folder) gives the reading message.
  alerts.clear();
  fs::create_directories(dir_ / "folder.pqtmplt");
  EXPECT_FALSE(write_script_file(at("s.cgi"), "HEADER", at("folder.pqtmplt"), alerts));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text,
            "Error while reading file:\n" + at("folder.pqtmplt").shown + "\nPlease recompile.");
  EXPECT_EQ(read("s.cgi"), "the script of the last compile");

  // A device in the script's place is never replaced.
  alerts.clear();
  EXPECT_FALSE(write_script_file(host_file("/dev/null"), "HEADER", at("t.pqtmplt"), alerts));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.pqtmplt", "s.cgi", "t.pqtmplt"}));
}

TEST_F(FileOutput, AFullDiskIsAFailureThatKeepsTheOldFiles) {
  const fs::path full = dir_ / "full";
  fs::create_directory(full);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "mounting a small tmpfs is not permitted here: " << std::strerror(errno);
  write("big.pqtmplt", std::string(200000, 'x') + "\n");
  write("full/s.cgi", "old script");
  write("full/s.html", "old snippets");
  FileAlerts alerts;
  EXPECT_FALSE(write_script_file(at("full/s.cgi"), "HEADER", at("big.pqtmplt"), alerts));
  EXPECT_FALSE(write_support_from(at("big.pqtmplt"), at("full/s.html"), kValues, alerts));
  const std::string old_script = read("full/s.cgi");
  const std::string old_snippets = read("full/s.html");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(full)) names.push_back(e.path().filename().string());
  umount(full.c_str());
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].text, write_error_text(at("full/s.cgi").shown));
  EXPECT_EQ(alerts[1].text, write_error_text(at("full/s.html").shown));
  EXPECT_EQ(old_script, "old script");
  EXPECT_EQ(old_snippets, "old snippets");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"s.cgi", "s.html"}));
}

TEST_F(FileOutput, SupportFileFailures) {
  FileAlerts alerts;
  write("old.html", "previous");
  // No template: the output is not touched.
  write_support_from(at("none.pqtmplt"), at("old.html"), kValues, alerts);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, at("none.pqtmplt").shown);
  EXPECT_EQ(read("old.html"), "previous");

  alerts.clear();
  write("s.pqtmplt", "<p>$SITENAME$</p>\n");
  write_support_from(at("s.pqtmplt"), at("nodir/x.html"), kValues, alerts);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, at("nodir/x.html").shown);

  alerts.clear();
  write_support_from(at("s.pqtmplt"), at("old.html"), kValues, alerts);
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(read("old.html"), "<p>Hill Farm</p>\n");

  // A template that cannot be read: the old file stays.
  alerts.clear();
  fs::create_directories(dir_ / "folder.pqtmplt");
  EXPECT_FALSE(write_support_from(at("folder.pqtmplt"), at("old.html"), kValues, alerts));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, read_error_text(at("folder.pqtmplt").shown));
  EXPECT_EQ(read("old.html"), "<p>Hill Farm</p>\n");
}

}  // namespace
}  // namespace pq

// perl-qorver-compile against the window: from the same saved project it
// writes the same files, byte for byte, to the same folders; a kind it
// refuses writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/shell.hpp"
#include "gui_fixture.hpp"
#include "projects/projects.hpp"

namespace pq::test {
namespace {

namespace fs = std::filesystem;

// Replaces the value of one record of a project text.
std::string with_record(std::string text, const std::string& key, const std::string& value,
                        const std::string& flag) {
  const std::string start = "|" + key + "|=|";
  const auto at = text.find(start);
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return text;
  auto end = text.find('\n', at);
  if (end == std::string::npos) end = text.size();
  const bool last = text.compare(end - 1, 1, "|") != 0;
  text.replace(at, end - at, start + value + "|=|" + flag + (last ? "" : "|"));
  return text;
}

struct CommandRun {
  int status = 0;
  std::string out, err;
};

CommandRun compile_command(const std::vector<std::string>& args) {
  std::vector<std::string> argv{std::string(PQ_STAGE_DIR) + "/perl-qorver-compile"};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandRun run;
  Glib::spawn_sync("", argv, Glib::SPAWN_DEFAULT, Glib::SlotSpawnChildSetup(), &run.out, &run.err,
                   &run.status);
  return run;
}

std::map<std::string, std::string> files_under(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(entry.path(), dir).string()] = bytes.str();
  }
  return files;
}

class CompileCommand : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    const fs::path staged = fs::path(PQ_STAGE_DIR) / "templates";
    if (!fs::exists(fs::path(PQ_STAGE_DIR) / "perl-qorver-compile") || !fs::exists(staged))
      GTEST_SKIP() << "no staged perl-qorver-compile and templates in " << PQ_STAGE_DIR;
    fs::copy(staged, *tree_ / "templates",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(*tree_ / "site/feedback");

    // A saved project with values that need escaping, a multi-line message
    // and one kind sent to a folder of its own.
    std::string project = tree_->read("ref/defaults.pqref");
    project = with_record(project, "SiteName", "Tom & \"Jerry's\" $shop @home", "11");
    project = with_record(project, "ReferralAdminMessage", "First line\nSecond \\ line", "11");
    project = with_record(project, "FeedbackOpDir", "site\\feedback\\", "11");
    project = with_record(project, "BgColor", "#102030", "11");
    tree_->write("proj/Site", project);
  }

  // The kinds the staged tree ships a template for.
  std::vector<ScriptKind> shipped_kinds() const {
    std::vector<ScriptKind> kinds;
    for (ScriptKind kind : kAllScriptKinds) {
      const std::string k(file_name(kind));
      if (tree_->exists("templates/" + k + "/" + k + ".cgi.pqtmplt")) kinds.push_back(kind);
    }
    return kinds;
  }
};

TEST_F(CompileCommand, WritesWhatTheWindowWrites) {
  auto& state = app_state();
  state.mode = OperationMode::LoadProject;
  load_settings_file(main_, "Site");
  state.mode = OperationMode::Idle;
  ASSERT_TRUE(visible_toplevels(main_).empty()) << "the project loads without an alert";

  auto* lower = w<Gtk::Notebook>("LowerNotebook");
  const auto kinds = shipped_kinds();
  ASSERT_GE(kinds.size(), 4u);
  for (ScriptKind kind : kinds) {
    lower->set_current_page(static_cast<int>(kind));
    w<Gtk::Button>(std::string(widget_prefix(kind)) + "QorvePerlBtn")->clicked();
    drain();
  }
  close_alerts();
  const auto window_output = files_under(*tree_ / "output");
  const auto window_site = files_under(*tree_ / "site");
  ASSERT_EQ(window_site.count("feedback/feedback.cgi"), 1u) << "the window honours the project's folder";
  fs::remove_all(*tree_ / "output");
  fs::remove_all(*tree_ / "site/feedback");
  for (ScriptKind kind : kAllScriptKinds)
    fs::create_directories(*tree_ / "output" / std::string(file_name(kind)));
  fs::create_directories(*tree_ / "site/feedback");

  std::vector<std::string> args{"--tree", tree_->path().string(), "Site"};
  for (ScriptKind kind : kinds) args.emplace_back(file_name(kind));
  const CommandRun run = compile_command(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(files_under(*tree_ / "output"), window_output);
  EXPECT_EQ(files_under(*tree_ / "site"), window_site);
}

TEST_F(CompileCommand, ARefusedKindWritesNothingAndSaysWhy) {
  tree_->write("output/referral/referral.cgi", "the earlier script\n");
  tree_->write("proj/Broken", with_record(tree_->read("proj/Site"), "ReferralUrlDir", "", "11"));

  const CommandRun run =
      compile_command({"--tree", tree_->path().string(), "Broken", "referral", "feedback"});
  EXPECT_EQ(run.status, 1 << 8) << "exit status 1";
  EXPECT_NE(run.err.find("referral: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("-Referral URL Dir-"), std::string::npos) << run.err;
  EXPECT_EQ(tree_->read("output/referral/referral.cgi"), "the earlier script\n");
  EXPECT_FALSE(tree_->exists("output/referral/referral.readme.html"));
  EXPECT_TRUE(tree_->exists("site/feedback/feedback.cgi")) << "the other kind is still written";

  fs::remove(*tree_ / "templates/feedback/feedback.readme.pqtmplt");
  const CommandRun missing = compile_command({"--tree", tree_->path().string(), "Site", "feedback"});
  EXPECT_EQ(missing.status, 1 << 8);
  EXPECT_NE(missing.err.find("feedback.readme.pqtmplt"), std::string::npos) << missing.err;
  for (const auto& entry : fs::directory_iterator(*tree_ / "site/feedback"))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(CompileCommand, ASuspiciousValueWarnsAndStillWrites) {
  fs::create_directories(*tree_ / "gen");
  const CommandRun run = compile_command({"--tree", tree_->path().string(), "--out", "gen", "--set",
                                          "FeedbackUrlDir=www.example.com/cgi-bin/", "Site", "feedback"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "feedback: warning: Feedback URL \"www.example.com/cgi-bin/\" has no http:// or https://; the "
            "form's action will be a relative, broken address\n");
  EXPECT_TRUE(tree_->exists("gen/feedback.cgi"));
  EXPECT_TRUE(tree_->exists("gen/feedback.scriptlets.html"));

  // The defaults the program ships warn about nothing.
  const CommandRun plain = compile_command({"--tree", tree_->path().string(), "--out", "gen", "Site"});
  EXPECT_EQ(plain.err, "");
}

TEST_F(CompileCommand, UnknownProjectOrKindIsAUsageError) {
  EXPECT_EQ(compile_command({"--tree", tree_->path().string(), "NoSuchProject"}).status, 2 << 8);
  EXPECT_EQ(compile_command({"--tree", tree_->path().string(), "Site", "poll"}).status, 2 << 8);
  const CommandRun help = compile_command({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: perl-qorver-compile"), std::string::npos);
}

// The options the script tests use: other templates, one folder for the
// files, settings changed over the project's, in the order given.
TEST_F(CompileCommand, OptionsChangeTheTemplatesTheFolderAndTheSettings) {
  fs::copy(*tree_ / "templates", *tree_ / "other-templates", fs::copy_options::recursive);
  tree_->write("other-templates/feedback/feedback.readme.pqtmplt", "Other read-me of $SITENAME$\n");
  fs::create_directories(*tree_ / "gen");
  const CommandRun run =
      compile_command({"--tree", tree_->path().string(), "--templates", "other-templates", "--out=gen",
                       "--set", "SiteName=Set <here>", "--set", "BgColor=#000000", "--off", "BgColor", "--on",
                       "FgColor", "--set", "FgColor=#ffffff", "Site", "feedback", "guestbook"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tree_->read("gen/feedback.readme.html"), "Other read-me of Set &lt;here&gt;\n");
  const std::string script = tree_->read("gen/guestbook.cgi");
  EXPECT_NE(script.find("\n$SiteName = \"Set <here>\";\n"), std::string::npos);
  EXPECT_NE(script.find("\n$BgColor = \"#0000A0\";\n"), std::string::npos) << "unticked: the default";
  EXPECT_NE(script.find("\n$FgColor = \"#ffffff\";\n"), std::string::npos);
  EXPECT_FALSE(tree_->exists("site/feedback/feedback.cgi")) << "the project's folder is not used";
  EXPECT_FALSE(tree_->exists("output/guestbook/guestbook.cgi"));

  // Settings that do not exist, or have no such widget, are usage errors
  // and write nothing.
  const std::vector<std::vector<std::string>> refused = {{"--set", "NoSuchKey=1"},
                                                         {"--set", "SiteName"},
                                                         {"--on", "BodyAlign"},
                                                         {"--set", "MsgBoardAllowEmail=1"},
                                                         {"--templates", "no-such-folder"},
                                                         {"--set"}};
  for (const auto& options : refused) {
    std::vector<std::string> args{"--tree", tree_->path().string(), "--out", "gen"};
    args.insert(args.end(), options.begin(), options.end());
    if (options.size() > 1) args.insert(args.end(), {"Site", "login"});
    const CommandRun bad = compile_command(args);
    EXPECT_EQ(bad.status, 2 << 8) << options[0] << " " << options.back();
    EXPECT_FALSE(tree_->exists("gen/login.cgi"));
  }
}

}  // namespace
}  // namespace pq::test

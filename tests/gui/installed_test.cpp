// SPDX-License-Identifier: MIT
// The staged program as a user gets it: start-up loads the installed
// defaults, and the shipped templates turn them into scripts perl accepts.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell.hpp"
#include "gui_fixture.hpp"
#include "projects/projects.hpp"

namespace pq::test {
namespace {

namespace fs = std::filesystem;

// Runs perl -wc on a file; returns its exit status, with what it printed.
int perl_check(const std::string& path, std::string& output) {
  int status = 0;
  std::string out;
  Glib::spawn_sync("", std::vector<std::string>{"/usr/bin/perl", "-wc", path}, Glib::SPAWN_DEFAULT,
                   Glib::SlotSpawnChildSetup(), &out, &output, &status);
  return status;
}

class InstalledTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    const fs::path staged = fs::path(PQ_STAGE_DIR) / "templates";
    if (!fs::exists(staged)) GTEST_SKIP() << "no staged templates in " << staged;
    fs::copy(staged, *tree_ / "templates",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
};

TEST_F(InstalledTest, DefaultsCompileIntoScriptsPerlAccepts) {
  handle_new_project(main_, "LoadDflts");
  drain();
  ASSERT_TRUE(visible_toplevels(main_).empty()) << "the installed defaults load without an alert";
  EXPECT_EQ(main_->get_title(), "#!/perl -qorver");

  auto* lower = w<Gtk::Notebook>("LowerNotebook");
  int compiled = 0;
  for (ScriptKind kind : kAllScriptKinds) {
    const std::string k(file_name(kind));
    if (!fs::exists(*tree_ / ("templates/" + k + "/" + k + ".cgi.pqtmplt"))) continue;
    lower->set_current_page(static_cast<int>(kind));
    w<Gtk::Button>(std::string(widget_prefix(kind)) + "QorvePerlBtn")->clicked();
    drain();
    const fs::path dir = *tree_ / ("output/" + k);
    for (const char* suffix : {".cgi", ".scriptlets.html", ".readme.html"}) {
      EXPECT_TRUE(fs::exists(dir / (k + suffix))) << k << suffix;
    }
    std::string diagnostics;
    EXPECT_EQ(perl_check((dir / (k + ".cgi")).string(), diagnostics), 0) << k << ":\n" << diagnostics;
    EXPECT_NE(diagnostics.find("syntax OK"), std::string::npos) << diagnostics;
    EXPECT_EQ(app_state().mode, OperationMode::Idle);
    ++compiled;
  }
  EXPECT_GE(compiled, 4) << "Feedback, Referral, Site Search and Guestbook ship templates";
}

// Compile Project from the installed defaults writes every kind, the
// agreement texts of Mailing List and Member Login with them, and ends with
// the success alert alone.
TEST_F(InstalledTest, CompileProjectFromTheDefaultsEndsCompiled) {
  handle_new_project(main_, "LoadDflts");
  drain();
  w<Gtk::MenuItem>("compile_project2")->activate();
  drain();
  std::vector<std::string> texts;
  for (Gtk::Window* win : visible_toplevels(main_)) {
    if (widget_by_name(win, "errwindow") == win) texts.push_back(alert_text(*win));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{" Project Compiled! "}));
  for (ScriptKind kind : kAllScriptKinds) {
    const std::string k(file_name(kind));
    const fs::path dir = *tree_ / ("output/" + k);
    for (const char* suffix : {".cgi", ".scriptlets.html", ".readme.html"}) {
      EXPECT_TRUE(fs::exists(dir / (k + suffix))) << k << suffix;
    }
    EXPECT_EQ(fs::exists(dir / (k + ".eula")), has_eula(kind)) << k;
  }
}

}  // namespace
}  // namespace pq::test

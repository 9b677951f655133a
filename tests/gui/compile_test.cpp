#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_state.hpp"
#include "app/core/alert_text.hpp"
#include "compiler/compiler.hpp"
#include "gui_fixture.hpp"
#include "projects/core/project_text.hpp"

namespace pq::test {
namespace {

namespace fs = std::filesystem;

class CompileTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Small templates for every kind: the script body begins without a line
    // feed so that it visibly continues the last header line.
    for (ScriptKind kind : kAllScriptKinds) {
      const std::string k(file_name(kind));
      fs::create_directories(*tree_ / ("templates/" + k));
      tree_->write("templates/" + k + "/" + k + ".cgi.pqtmplt", " # body of " + k + "\n1;\n");
      tree_->write("templates/" + k + "/" + k + ".scriptlets.pqtmplt",
                   "<form action=\"$SCRIPTURL$\">$SITENAME$</form>\n");
      tree_->write("templates/" + k + "/" + k + ".readme.pqtmplt", "Readme for $SITENAME$: $SCRIPTURL$\n");
      if (has_eula(kind))
        tree_->write("templates/" + k + "/" + k + ".eula.pqtmplt", "$SITENAME$ / $SCRIPTURL$\n");
    }
    set("PerlPathTxt", "/usr/bin/perl");
    set("SiteNameTxt", "Tom & Jerry's <Shop>");
    set("HomePageUrlTxt", "http://shop.example/");
    set("AdminEmailTxt", "admin@shop.example");
    set("SendmailPathTxt", "/usr/sbin/sendmail");
    for (ScriptKind kind : kAllScriptKinds) {
      set(std::string(widget_prefix(kind)) + "UrlDirTxt", "http://shop.example/cgi-bin");
      check(std::string(widget_prefix(kind)) + "OpDirChk", false);
    }
    set("SearchStartPathTxt", "/var/www/");
    set("SearchStartUrlTxt", "http://shop.example/");
    set("MsgBoardTitleTxt", "Talk");
    set("MembersUrlTxt", "http://shop.example/members/");
  }

  void set(const std::string& name, const std::string& text) {
    Glib::Object* object = widget_by_name(main_, name);
    if (auto* entry = dynamic_cast<Gtk::Entry*>(object)) {
      entry->set_text(text);
    } else if (auto* view = dynamic_cast<Gtk::TextView*>(object)) {
      view->get_buffer()->set_text(text);
    } else if (auto* combo = dynamic_cast<Gtk::ComboBox*>(object); combo && combo->get_has_entry()) {
      combo->get_entry()->set_text(text);
    } else {
      ADD_FAILURE() << "no text widget " << name;
    }
  }

  void check(const std::string& name, bool on) {
    if (auto* button = w<Gtk::ToggleButton>(name)) button->set_active(on);
  }

  void compile_page(ScriptKind kind) {
    w<Gtk::Notebook>("LowerNotebook")->set_current_page(static_cast<int>(kind));
    w<Gtk::Button>(std::string(widget_prefix(kind)) + "QorvePerlBtn")->clicked();
    drain();
  }

  // Texts of the alerts now open.
  std::vector<std::string> alerts() {
    std::vector<std::string> texts;
    for (Gtk::Window* win : visible_toplevels(main_)) {
      if (widget_by_name(win, "errwindow") == win) texts.push_back(alert_text(*win));
    }
    return texts;
  }

  bool compiled_window_shown() {
    return app_state().compiled_window && app_state().compiled_window->get_visible();
  }

  void expect_idle() {
    EXPECT_EQ(app_state().mode, OperationMode::Idle);
    EXPECT_FALSE(app_state().abort);
    EXPECT_FALSE(app_state().output);
  }

  std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(*tree_ / dir)) {
      if (e.path().filename() != ".keep") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CompileTest, EachKindWritesItsFilesIntoItsPagesFolder) {
  check("BgColorChk", true);
  set("BgColorTxt", "#102030");
  set("BodyAlignTxt", "left");
  set("MaillistAdminMessageTxt", "Hello \"all\",\nwelcome $name");
  check("MaillistAdminMessageChk", true);
  check("MsgBoardDisableHtmlChk", true);

  for (ScriptKind kind : kAllScriptKinds) {
    SCOPED_TRACE(std::string(file_name(kind)));
    const std::string k(file_name(kind));
    compile_page(kind);
    EXPECT_TRUE(alerts().empty());
    expect_idle();
    EXPECT_EQ(app_state().current_kind, kind);
    EXPECT_EQ(app_state().last_output_dir, "output\\" + k + "\\");
    EXPECT_TRUE(compiled_window_shown());

    std::vector<std::string> expected = {k + ".cgi", k + ".readme.html", k + ".scriptlets.html"};
    if (has_eula(kind)) expected.push_back(k + ".eula");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in("output/" + k), expected);

    const std::string script = tree_->read("output/" + k + "/" + k + ".cgi");
    EXPECT_TRUE(
        script.starts_with("#!/usr/bin/perl\n\n## See End of Script for Version and Requirements ##\n\n"
                           "$SiteName = \"Tom & Jerry's <Shop>\";\n"));
    EXPECT_NE(script.find("\n$BgColor = \"#102030\";\n$FgColor = \"#A6CAF0\";\n"), std::string::npos);
    EXPECT_NE(script.find("\n$Align = \"left\";\n"), std::string::npos);
    EXPECT_EQ(script.find("$AdminEmail") == std::string::npos, kind == ScriptKind::Search);
    // The template follows the last header line directly, on the same line.
    EXPECT_EQ(script.find("\n # body of "), std::string::npos);
    EXPECT_TRUE(script.ends_with(" # body of " + k + "\n1;\n"));

    const std::string url = "http://shop.example/cgi-bin/";
    EXPECT_EQ(tree_->read("output/" + k + "/" + k + ".scriptlets.html"),
              "<form action=\"" + url + k + ".cgi\">Tom &amp; Jerry&#39;s &lt;Shop&gt;</form>\n");
    EXPECT_EQ(tree_->read("output/" + k + "/" + k + ".readme.html"),
              "Readme for Tom &amp; Jerry&#39;s &lt;Shop&gt;: " + url + "\n");
    if (has_eula(kind)) {
      EXPECT_EQ(tree_->read("output/" + k + "/" + k + ".eula"),
                "Tom & Jerry's <Shop> / http://shop.example/cgi-bin\n");
    }
  }
  const std::string maillist = tree_->read("output/maillist/maillist.cgi");
  EXPECT_NE(maillist.find("\n$MaillistAdminMessage = \"Hello \\\"all\\\",\nwelcome \\$name\";\n"),
            std::string::npos);
  EXPECT_NE(tree_->read("output/msgboard/msgboard.cgi").find("\n$AllowHTML = 0;"), std::string::npos);
  EXPECT_NE(tree_->read("output/search/search.cgi").find("\t$SiteName=>\"/var/www\" ##"), std::string::npos);
  // The compile reads the widgets but never changes them.
  EXPECT_EQ(w<Gtk::Entry>("SearchStartPathTxt")->get_text(), "/var/www/");
}

TEST_F(CompileTest, OutputFolderOptionPicksTheTypedFolder) {
  fs::create_directories(*tree_ / "elsewhere/gb");
  check("GuestbookOpDirChk", true);
  set("GuestbookOpDirTxt", "elsewhere/gb");
  compile_page(ScriptKind::Guestbook);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(app_state().last_output_dir, "elsewhere\\gb\\");
  EXPECT_EQ(files_in("elsewhere/gb"), (std::vector<std::string>{"guestbook.cgi", "guestbook.readme.html",
                                                                "guestbook.scriptlets.html"}));
  EXPECT_TRUE(files_in("output/guestbook").empty());
  EXPECT_EQ(w<Gtk::Entry>("GuestbookOpDirTxt")->get_text(), "elsewhere/gb");
}

TEST_F(CompileTest, EmptyRequiredFieldWritesNothing) {
  set("SiteNameTxt", "");
  compile_page(ScriptKind::Feedback);
  EXPECT_EQ(alerts(), (std::vector<std::string>{compose_alert_text("-Site Name-", AlertKind::MtField)}));
  EXPECT_TRUE(files_in("output/feedback").empty());
  EXPECT_FALSE(compiled_window_shown());
  expect_idle();

  // A page field: the last folder stays that of the last good compile.
  close_alerts();
  set("SiteNameTxt", "Shop");
  compile_page(ScriptKind::Feedback);
  set("ReferralUrlDirTxt", "");
  compile_page(ScriptKind::Referral);
  EXPECT_EQ(alerts(),
            (std::vector<std::string>{compose_alert_text("-Referral URL Dir-", AlertKind::MtField)}));
  EXPECT_EQ(app_state().last_output_dir, "output\\feedback\\");
  EXPECT_TRUE(files_in("output/referral").empty());
  expect_idle();
}

// A ticked output folder that names the root of the file system is refused
// with a message that says so (an empty one is an empty field): nothing is
// written outside the working tree.
TEST_F(CompileTest, NothingIsWrittenToTheFileSystemRoot) {
  const char* const folders[] = {"", "/", "\\", "//", "\\/"};
  for (ScriptKind kind : {ScriptKind::Feedback, ScriptKind::Login}) {
    const std::string prefix(widget_prefix(kind));
    const std::string label = "-" + prefix + " Output Dir-";
    const fs::path at_root = fs::path("/") / (std::string(file_name(kind)) + ".cgi");
    ASSERT_FALSE(fs::exists(at_root)) << "left over from another run";
    check(prefix + "OpDirChk", true);
    for (const char* folder : folders) {
      SCOPED_TRACE(prefix + " '" + folder + "'");
      set(prefix + "OpDirTxt", folder);
      compile_page(kind);
      const bool written = fs::exists(at_root);
      if (written) fs::remove(at_root);
      EXPECT_FALSE(written);
      const std::string expected = *folder
                                       ? label +
                                             " is the root folder,\nwhich cannot be written into!\n"
                                             "Compile not executed!\nPlease choose another folder and retry."
                                       : compose_alert_text(label, AlertKind::MtField);
      EXPECT_EQ(alerts(), (std::vector<std::string>{expected}));
      EXPECT_FALSE(compiled_window_shown());
      expect_idle();
      close_alerts();
    }
    check(prefix + "OpDirChk", false);
  }
}

// Compile Project says " Project Compiled! " only when every file of every
// kind is in place.
TEST_F(CompileTest, CompileProjectWithAMissingSupportTemplateIsNoSuccess) {
  fs::remove(*tree_ / "templates/search/search.scriptlets.pqtmplt");
  w<Gtk::MenuItem>("compile_project2")->activate();
  drain();
  EXPECT_EQ(alerts(), (std::vector<std::string>{compose_alert_text(
                          "templates/search/search.scriptlets.pqtmplt", AlertKind::FileError)}));
  EXPECT_FALSE(compiled_window_shown());
  expect_idle();
}

TEST_F(CompileTest, PerlPathWithALineBreakIsRefused) {
  set("PerlPathTxt", "/usr/bin/perl\nsystem('id');");
  compile_page(ScriptKind::Feedback);
  EXPECT_EQ(alerts(),
            (std::vector<std::string>{"-Path to Perl- field holds a line break!\nCompile not executed!\n"
                                      "Please correct the field and retry."}));
  EXPECT_TRUE(files_in("output/feedback").empty());
  expect_idle();
}

TEST_F(CompileTest, MissingOutputFolderAndTemplates) {
  fs::remove_all(*tree_ / "output/feedback");
  compile_page(ScriptKind::Feedback);
  EXPECT_EQ(
      alerts(),
      (std::vector<std::string>{compose_alert_text("output\\feedback\\feedback.cgi", AlertKind::FileError)}));
  EXPECT_FALSE(compiled_window_shown());
  EXPECT_FALSE(fs::exists(*tree_ / "output/feedback"));
  expect_idle();
  close_alerts();

  // No script template: the script of the last compile stays as it was, no
  // header-only script appears, no support files, no window.
  tree_->write("output/referral/referral.cgi", "the last good script");
  fs::remove(*tree_ / "templates/referral/referral.cgi.pqtmplt");
  compile_page(ScriptKind::Referral);
  EXPECT_EQ(alerts(), (std::vector<std::string>{compose_alert_text("templates/referral/referral.cgi.pqtmplt",
                                                                   AlertKind::FileError)}));
  EXPECT_EQ(files_in("output/referral"), (std::vector<std::string>{"referral.cgi"}));
  EXPECT_EQ(tree_->read("output/referral/referral.cgi"), "the last good script");
  EXPECT_FALSE(compiled_window_shown());
  close_alerts();
  fs::remove(*tree_ / "output/referral/referral.cgi");
  compile_page(ScriptKind::Referral);
  EXPECT_TRUE(files_in("output/referral").empty());
  close_alerts();

  // No read-me template: the other passes still run, but without every
  // file in place there is no "Compiled!".
  fs::remove(*tree_ / "templates/login/login.readme.pqtmplt");
  compile_page(ScriptKind::Login);
  EXPECT_EQ(alerts(), (std::vector<std::string>{
                          compose_alert_text("templates/login/login.readme.pqtmplt", AlertKind::FileError)}));
  EXPECT_EQ(files_in("output/login"),
            (std::vector<std::string>{"login.cgi", "login.eula", "login.scriptlets.html"}));
  EXPECT_FALSE(compiled_window_shown());
  expect_idle();
}

TEST_F(CompileTest, CompileProjectWritesAllSevenKinds) {
  w<Gtk::Notebook>("LowerNotebook")->set_current_page(2);
  w<Gtk::MenuItem>("compile_project2")->activate();
  drain();
  EXPECT_EQ(alerts(), (std::vector<std::string>{" Project Compiled! "}));
  for (ScriptKind kind : kAllScriptKinds) {
    const std::string k(file_name(kind));
    EXPECT_EQ(files_in("output/" + k).size(), has_eula(kind) ? 4u : 3u) << k;
  }
  EXPECT_FALSE(compiled_window_shown());
  EXPECT_EQ(app_state().current_kind, ScriptKind::Login);
  EXPECT_EQ(w<Gtk::Notebook>("LowerNotebook")->get_current_page(), 2);
  expect_idle();
}

TEST_F(CompileTest, CompileProjectStopsAtTheFirstFailingKind) {
  set("MsgBoardTitleTxt", "");
  w<Gtk::MenuItem>("compile_project2")->activate();
  drain();
  EXPECT_EQ(alerts(), (std::vector<std::string>{compose_alert_text("-MsgBoard Title-", AlertKind::MtField)}));
  for (ScriptKind kind :
       {ScriptKind::Feedback, ScriptKind::Referral, ScriptKind::Maillist, ScriptKind::Search}) {
    EXPECT_FALSE(files_in("output/" + std::string(file_name(kind))).empty()) << file_name(kind);
  }
  for (ScriptKind kind : {ScriptKind::MsgBoard, ScriptKind::Guestbook, ScriptKind::Login}) {
    EXPECT_TRUE(files_in("output/" + std::string(file_name(kind))).empty()) << file_name(kind);
  }
  EXPECT_EQ(app_state().current_kind, ScriptKind::MsgBoard);
  expect_idle();
  close_alerts();

  // An empty Site Name alerts once, at Feedback, and writes nothing.
  fs::remove_all(*tree_ / "output/feedback");
  fs::create_directories(*tree_ / "output/feedback");
  set("SiteNameTxt", "");
  w<Gtk::MenuItem>("compile_project2")->activate();
  drain();
  EXPECT_EQ(alerts(), (std::vector<std::string>{compose_alert_text("-Site Name-", AlertKind::MtField)}));
  EXPECT_TRUE(files_in("output/feedback").empty());
  EXPECT_EQ(app_state().current_kind, ScriptKind::Feedback);
}

TEST_F(CompileTest, CompiledWindowIsBuiltOnceAndItsButtonsOpenTheResults) {
  OpenRecorder recorder;
  const std::string cwd = fs::current_path().string();
  w<Gtk::MenuItem>("open_output_dir")->activate();
  ASSERT_EQ(recorder.uris.size(), 1u);
  EXPECT_EQ(recorder.uris[0], "file://" + cwd + "/output");

  compile_page(ScriptKind::Feedback);
  Gtk::Window* window = app_state().compiled_window;
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->get_visible());
  EXPECT_EQ(widget_by_name(window, "compiledwindow"), window);
  EXPECT_EQ(find_named<Gtk::Label>(window, "dunlabel")->get_text(), "Compiled!");
  EXPECT_EQ(find_named<Gtk::Button>(window, "opendirbtn")->get_label(), " Open Folder ");
  EXPECT_FALSE(window->get_decorated());

  find_named<Gtk::Button>(window, "openreadmebtn")->clicked();
  EXPECT_FALSE(window->get_visible());
  ASSERT_EQ(recorder.uris.size(), 2u);
  EXPECT_EQ(recorder.uris[1], "file://" + cwd + "/output/feedback/feedback.readme.html");
  EXPECT_EQ(app_state().last_output_dir, "output\\feedback\\");

  w<Gtk::MenuItem>("open_output_dir")->activate();
  EXPECT_EQ(recorder.uris.back(), "file://" + cwd + "/output/feedback/");

  // Shown again, the same window; Ok hides it, Open Folder too.
  compile_page(ScriptKind::Guestbook);
  EXPECT_EQ(app_state().compiled_window, window);
  EXPECT_TRUE(window->get_visible());
  find_named<Gtk::Button>(window, "cancbutton")->clicked();
  EXPECT_FALSE(window->get_visible());
  compile_page(ScriptKind::Guestbook);
  EXPECT_EQ(app_state().compiled_window, window);
  find_named<Gtk::Button>(window, "opendirbtn")->clicked();
  EXPECT_FALSE(window->get_visible());
  EXPECT_EQ(recorder.uris.back(), "file://" + cwd + "/output/guestbook/");
}

// Each time the notice comes up, Enter dismisses it and opens nothing, even
// after the user last left it through Open Readme.
TEST_F(CompileTest, EnterOnTheCompiledWindowOnlyDismissesIt) {
  OpenRecorder recorder;
  compile_page(ScriptKind::Feedback);
  Gtk::Window* window = app_state().compiled_window;
  ASSERT_TRUE(window);
  auto* readme = find_named<Gtk::Button>(window, "openreadmebtn");
  readme->grab_focus();
  readme->clicked();
  ASSERT_EQ(recorder.uris.size(), 1u);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    compile_page(ScriptKind::Feedback);
    ASSERT_TRUE(window->get_visible());
    EXPECT_TRUE(find_named<Gtk::Button>(window, "cancbutton")->is_focus());
    send_key(*window, GDK_KEY_Return, GdkModifierType(0));
    EXPECT_TRUE(wait_until([&] { return !window->get_visible(); }));
    EXPECT_EQ(recorder.uris.size(), 1u);
  }
}

TEST_F(CompileTest, MenuItemAndToolbarIconCompileTheShownPage) {
  w<Gtk::Notebook>("UpperNotebook")->set_current_page(1);
  w<Gtk::Notebook>("LowerNotebook")->set_current_page(static_cast<int>(ScriptKind::Search));
  w<Gtk::MenuItem>("compile_project1")->activate();
  drain();
  EXPECT_EQ(files_in("output/search").size(), 3u);
  EXPECT_EQ(app_state().current_kind, ScriptKind::Search);

  w<Gtk::Notebook>("LowerNotebook")->set_current_page(static_cast<int>(ScriptKind::Login));
  EXPECT_TRUE(press_button(*w<Gtk::EventBox>("CompileEbox"), 3));
  EXPECT_EQ(files_in("output/login").size(), 4u);
  expect_idle();
}

// The project save runs through the same handler: every page's records,
// nothing validated, no window.
TEST_F(CompileTest, SaveModeWritesTheRecordsOfEveryPage) {
  set("SiteNameTxt", "");
  w<Gtk::Notebook>("LowerNotebook")->set_current_page(5);
  app_state().mode = OperationMode::SetDefault;
  handle_compile(main_, "proj/saved");
  drain();
  EXPECT_TRUE(alerts().empty());
  EXPECT_FALSE(app_state().compiled_window);
  expect_idle();
  const std::string text = tree_->read("proj/saved");
  EXPECT_TRUE(text.starts_with("555555|=|"));
  EXPECT_TRUE(text.ends_with("\n|LoginOpDir|=|output\\login\\|=|0"));
  const ParsedProject parsed = parse_project_text(text);
  ASSERT_EQ(parsed.records.size(), 41u);
  EXPECT_EQ(parsed.records[1].key, "SiteName");
  EXPECT_EQ(parsed.records[1].value, "");

  // Saved twice with the same settings: identical bytes.
  app_state().mode = OperationMode::SaveRecords;
  handle_compile(main_, "proj/again");
  EXPECT_EQ(tree_->read("proj/again"), text);

  // A missing folder is a file error and nothing else.
  app_state().mode = OperationMode::SaveRecords;
  handle_compile(main_, "nodir/x");
  EXPECT_EQ(alerts(), (std::vector<std::string>{compose_alert_text("nodir/x", AlertKind::FileError)}));
  expect_idle();
}

}  // namespace
}  // namespace pq::test

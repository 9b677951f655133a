// SPDX-License-Identifier: MIT
// Every command that replaces the settings or ends the program asks first
// when a field differs from what was last loaded or saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/core/catalogue.hpp"
#include "gui_fixture.hpp"
#include "projects/projects.hpp"

namespace fs = std::filesystem;

namespace pq::test {
namespace {

struct Command {
  const char* name;
  std::function<void(Gtk::Window& main)> run;
  bool exits;  // ends the main loop instead of replacing the settings
};

void activate(Gtk::Window& main, const char* item) {
  find_named<Gtk::MenuItem>(&main, item)->activate();
  drain();
}

void click(Gtk::Window* window, const char* button) {
  find_named<Gtk::Button>(window, button)->clicked();
  drain();
}

const Command kCommands[] = {
    {"New Project menu", [](Gtk::Window& m) { activate(m, "NewProjectMenu"); }, false},
    {"New Project icon",
     [](Gtk::Window& m) { press_button(*find_named<Gtk::EventBox>(&m, "NewProjEbox"), 1); }, false},
    {"Blank All Fields", [](Gtk::Window& m) { activate(m, "BlankAll"); }, false},
    {"Restore Defaults menu", [](Gtk::Window& m) { activate(m, "ResetDefaults"); }, false},
    {"Restore Defaults button",
     [](Gtk::Window& m) {
       handle_load_project(&m, nullptr);
       click(app_state().load_window, "getdflt");
     },
     false},
    {"Load Project",
     [](Gtk::Window& m) {
       handle_load_project(&m, nullptr);
       find_named<Gtk::ComboBoxText>(app_state().load_window, "opncombo")->get_entry()->set_text("other");
       click(app_state().load_window, "opnbutton");
     },
     false},
    {"Exit menu", [](Gtk::Window& m) { activate(m, "exit1"); }, true},
    {"Alt+X", [](Gtk::Window& m) { send_key(m, GDK_KEY_x, GDK_MOD1_MASK); }, true},
    {"Exit icon", [](Gtk::Window& m) { press_button(*find_named<Gtk::EventBox>(&m, "ExitEbox"), 3); }, true},
    {"window close", [](Gtk::Window& m) { send_close_request(m); }, true},
};

class Unsaved : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    fs::remove(*tree_ / "proj/.keep");
    tree_->write("proj/base", header_record(0, true, 0) + "\n|SiteName|=|Base|=|11|");
    tree_->write("proj/other", header_record(0, true, 0) + "\n|SiteName|=|Other|=|11|");
  }

  std::string site_name() { return w<Gtk::Entry>("SiteNameTxt")->get_text(); }

  // "base" loaded and current, its fields unchanged.
  void load_base() {
    answer_question("askdiscard");
    handle_load_project(main_, nullptr);
    find_named<Gtk::ComboBoxText>(app_state().load_window, "opncombo")->get_entry()->set_text("base");
    click(app_state().load_window, "opnbutton");
    answer_question("askdiscard");
    ASSERT_EQ(site_name(), "Base");
    ASSERT_FALSE(settings_changed(*main_));
    ASSERT_EQ(main_->get_title(), "#!/perl -qorver - base");
  }

  // Runs the command, then `answer` on its question (nothing when empty),
  // and tells whether the command went ahead.
  bool went_ahead(const Command& c, const char* answer) {
    if (!c.exits) {
      c.run(*main_);
      if (*answer) {
        EXPECT_TRUE(answer_question(answer)) << "no question";
      }
      return site_name() != "edited" && site_name() != "Base";
    }
    if (!*answer) return ends_running_loop([&] { c.run(*main_); });
    c.run(*main_);
    EXPECT_NE(open_question(), nullptr) << "no question";
    // Cancel must leave the loop running, so its wait is short; Save and
    // Discard end it, and a save that syncs its file to a busy disk may take
    // longer than that.
    const int guard_ms = std::string(answer) == "askcancel" ? 500 : 5000;
    return ends_running_loop([&] { answer_question(answer); }, guard_ms);
  }
};

TEST_F(Unsaved, EachCommandAsksOnlyWhenAFieldChanged) {
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.name);
    // Nothing changed: the command acts at once, as it always did.
    load_base();
    if (c.exits) {
      EXPECT_TRUE(went_ahead(c, ""));
    } else {
      c.run(*main_);
      EXPECT_NE(site_name(), "Base");
    }
    EXPECT_EQ(open_question(), nullptr);

    // Cancel: nothing happens, the edit stays.
    load_base();
    w<Gtk::Entry>("SiteNameTxt")->set_text("edited");
    EXPECT_FALSE(went_ahead(c, "askcancel"));
    EXPECT_EQ(site_name(), "edited");
    EXPECT_EQ(open_question(), nullptr);

    // Discard: the command runs; nothing is written.
    load_base();
    w<Gtk::Entry>("SiteNameTxt")->set_text("edited");
    EXPECT_TRUE(went_ahead(c, "askdiscard"));
    EXPECT_EQ(tree_->read("proj/base").find("edited"), std::string::npos);

    // Save: written to the current project first, then the command runs.
    load_base();
    w<Gtk::Entry>("SiteNameTxt")->set_text("edited");
    EXPECT_TRUE(went_ahead(c, "asksave"));
    EXPECT_NE(tree_->read("proj/base").find("|SiteName|=|edited|=|11|"), std::string::npos);
    tree_->write("proj/base", header_record(0, true, 0) + "\n|SiteName|=|Base|=|11|");
    EXPECT_EQ(app_state().mode, OperationMode::Idle);
  }
}

TEST_F(Unsaved, SaveWithoutAProjectGoesThroughTheSaveDialog) {
  remember_settings(*main_);
  w<Gtk::Entry>("SiteNameTxt")->set_text("edited");
  activate(*main_, "NewProjectMenu");
  ASSERT_TRUE(answer_question("asksave"));
  Gtk::Window* save = app_state().save_window;
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->get_visible());
  EXPECT_EQ(site_name(), "edited");

  // Saved under a name, then the command that waited runs.
  find_named<Gtk::Entry>(save, "saventry")->set_text("fresh");
  click(save, "savbutton");
  EXPECT_NE(tree_->read("proj/fresh").find("|SiteName|=|edited|=|11|"), std::string::npos);
  EXPECT_NE(site_name(), "edited");
  EXPECT_EQ(main_->get_title(), "#!/perl -qorver");

  // Cancelling the dialog drops the command: a later save runs nothing.
  w<Gtk::Entry>("SiteNameTxt")->set_text("edited again");
  activate(*main_, "NewProjectMenu");
  ASSERT_TRUE(answer_question("asksave"));
  click(save, "cancbutton");
  handle_save_project(main_);
  find_named<Gtk::Entry>(save, "saventry")->set_text("kept");
  click(save, "savbutton");
  EXPECT_EQ(site_name(), "edited again");
  EXPECT_TRUE(tree_->exists("proj/kept"));
  EXPECT_EQ(main_->get_title(), "#!/perl -qorver - kept");
}

TEST_F(Unsaved, AFailedSaveRunsNothing) {
  load_base();
  // A value no project file can hold: the save is refused.
  w<Gtk::Entry>("SiteNameTxt")->set_text("a|=|b");
  activate(*main_, "BlankAll");
  ASSERT_TRUE(answer_question("asksave"));
  EXPECT_EQ(site_name(), "a|=|b");
  EXPECT_EQ(tree_->read("proj/base").find("a|=|b"), std::string::npos);
  close_alerts();
}

}  // namespace
}  // namespace pq::test

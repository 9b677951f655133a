// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/app_state.hpp"
#include "app/core/alert_text.hpp"
#include "app/shell.hpp"
#include "common/core/catalogue.hpp"
#include "gui_fixture.hpp"
#include "projects/projects.hpp"

namespace fs = std::filesystem;

namespace pq::test {
namespace {

const std::string kBase = "#!/perl -qorver";

std::string source_file(const std::string& rel) {
  std::ifstream in(fs::path(PQ_SOURCE_DIR) / rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string text_of(Gtk::Window* main, const std::string& name) {
  Glib::Object* object = widget_by_name(main, name);
  if (auto* view = dynamic_cast<Gtk::TextView*>(object)) return view->get_buffer()->get_text(true);
  if (auto* combo = dynamic_cast<Gtk::ComboBox*>(object)) return combo->get_entry()->get_text();
  if (auto* entry = dynamic_cast<Gtk::Entry*>(object)) return entry->get_text();
  ADD_FAILURE() << "no text widget " << name;
  return {};
}

void set_text(Gtk::Window* main, const std::string& name, const std::string& value) {
  Glib::Object* object = widget_by_name(main, name);
  if (auto* view = dynamic_cast<Gtk::TextView*>(object)) {
    view->get_buffer()->set_text(value);
  } else if (auto* combo = dynamic_cast<Gtk::ComboBox*>(object)) {
    combo->get_entry()->set_text(value);
  } else if (auto* entry = dynamic_cast<Gtk::Entry*>(object)) {
    entry->set_text(value);
  } else {
    ADD_FAILURE() << "no text widget " << name;
  }
}

bool checked(Gtk::Window* main, const std::string& name) {
  auto* check = find_named<Gtk::ToggleButton>(main, name);
  EXPECT_NE(check, nullptr) << name;
  return check && check->get_active();
}

void set_checked(Gtk::Window* main, const std::string& name, bool on) {
  auto* check = find_named<Gtk::ToggleButton>(main, name);
  ASSERT_NE(check, nullptr) << name;
  if (check->get_sensitive()) check->set_active(on);
}

// Every setting as the widgets show it: texts under <Key>Txt, states under
// <Key>Chk.
std::map<std::string, std::string> snapshot(Gtk::Window* main) {
  std::map<std::string, std::string> out;
  for (const CatalogueEntry& e : settings_catalogue()) {
    if (e.has_value_widget()) out[e.value_widget_name()] = text_of(main, e.value_widget_name());
    if (e.has_check()) out[e.check_widget_name()] = checked(main, e.check_widget_name()) ? "on" : "off";
  }
  return out;
}

std::vector<std::string> open_alerts() {
  std::vector<std::string> texts;
  for (Gtk::Window* win : visible_toplevels()) {
    if (widget_by_name(win, "errwindow") == win) texts.push_back(alert_text(*win));
  }
  return texts;
}

std::string file_error(const std::string& path) { return compose_alert_text(path, AlertKind::FileError); }

int lower_page(Gtk::Window* main) {
  return find_named<Gtk::Notebook>(main, "LowerNotebook")->get_current_page();
}

Gtk::CheckMenuItem* tooltips_item(Gtk::Window* main) {
  return find_named<Gtk::CheckMenuItem>(main, "ToolTyps");
}

bool tips_enabled(Gtk::Window* main) {
  return dynamic_cast<TooltipsGroup*>(widget_by_name(main, "tooltips"))->enabled();
}

void expect_idle() {
  EXPECT_EQ(app_state().mode, OperationMode::Idle);
  EXPECT_FALSE(app_state().abort);
}

// A small settings file: a header and two records.
std::string small_project(const std::string& site_name, int page = 3, bool tips = false) {
  return header_record(page, tips, 0) + "\n|SiteName|=|" + site_name + "|=|11|\n|FontSize|=|16px|=|NA";
}

class Projects : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The tree's placeholder would be listed as a project.
    fs::remove(*tree_ / "proj/.keep");
    fs::remove(*tree_ / "ref/.keep");
  }

  Gtk::Window& load_dialog() {
    handle_load_project(main_, nullptr);
    EXPECT_NE(app_state().load_window, nullptr);
    return *app_state().load_window;
  }
  Gtk::Window& save_dialog() {
    handle_save_project(main_);
    EXPECT_NE(app_state().save_window, nullptr);
    return *app_state().save_window;
  }
  void press(Gtk::Window& dialog, const std::string& button) {
    auto* b = find_named<Gtk::Button>(&dialog, button);
    ASSERT_NE(b, nullptr) << button;
    b->clicked();
    drain();
  }
  void choose(Gtk::Window& dialog, const std::string& name) {
    find_named<Gtk::ComboBoxText>(&dialog, "opncombo")->get_entry()->set_text(name);
  }
  void save_as(const std::string& name) {
    Gtk::Window& dialog = save_dialog();
    find_named<Gtk::Entry>(&dialog, "saventry")->set_text(name);
    press(dialog, "savbutton");
  }
  void open_project(const std::string& name) {
    Gtk::Window& dialog = load_dialog();
    choose(dialog, name);
    press(dialog, "opnbutton");
  }
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    auto* combo = find_named<Gtk::ComboBoxText>(app_state().load_window, "opncombo");
    auto model = combo->get_model();
    for (const auto& row : model->children()) {
      Glib::ustring text;
      row.get_value(0, text);
      names.push_back(text);
    }
    return names;
  }
  void make_current(const std::string& name) {
    tree_->write("proj/" + name, small_project("Named"));
    open_project(name);
    ASSERT_EQ(main_->get_title(), kBase + " - " + name);
  }
};

// The three installed files under data/ref/. Run with PQ_WRITE_REF=1 to
// write them from a freshly built window into the source tree.
TEST_F(Projects, InstalledDefaultsAreWhatAFreshWindowSaves) {
  handle_set_default(main_, main_);
  expect_idle();
  const std::string fresh = tree_->read("ref/defaults.pqref");
  ASSERT_FALSE(fresh.empty());

  // The blank set: every text empty and every option off; the combos keep
  // a value of their lists and the output folders their default places.
  for (const CatalogueEntry& e : settings_catalogue()) {
    if (e.kind == SettingKind::Required || e.kind == SettingKind::Optional)
      set_text(main_, e.value_widget_name(), "");
    if (e.has_check()) set_checked(main_, e.check_widget_name(), false);
  }
  handle_set_default(main_, main_);
  const std::string blank = tree_->read("ref/defaults.pqref");

  if (std::getenv("PQ_WRITE_REF")) {
    const fs::path ref = fs::path(PQ_SOURCE_DIR) / "data/ref";
    std::ofstream(ref / "defaults.pqref", std::ios::binary) << fresh;
    std::ofstream(ref / "defaults.pqref.bak", std::ios::binary) << fresh;
    std::ofstream(ref / "defaultsAllBlank.pqref", std::ios::binary) << blank;
  }
  EXPECT_EQ(source_file("data/ref/defaults.pqref"), fresh);
  EXPECT_EQ(source_file("data/ref/defaults.pqref.bak"), fresh);
  EXPECT_EQ(source_file("data/ref/defaultsAllBlank.pqref"), blank);
}

TEST_F(Projects, NewProjectLoadsTheDefaultsWithTheirHeader) {
  tree_->write("ref/defaults.pqref", small_project("From Defaults", 3, false));
  handle_new_project(main_, "LoadDflts");
  EXPECT_EQ(text_of(main_, "SiteNameTxt"), "From Defaults");
  EXPECT_EQ(text_of(main_, "FontSizeTxt"), "16px");
  EXPECT_EQ(lower_page(main_), 3);
  EXPECT_EQ(app_state().current_kind, ScriptKind::Search);
  EXPECT_FALSE(tooltips_item(main_)->get_active());
  EXPECT_FALSE(tips_enabled(main_));
  EXPECT_EQ(main_->get_title(), kBase);
  EXPECT_FALSE(app_state().project_name);
  EXPECT_TRUE(open_alerts().empty());
  expect_idle();
  // The hidden read buffer is kept in the window and left empty.
  auto* reader = find_named<Gtk::TextView>(main_, "datatemp");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader, app_state().read_buffer);
  EXPECT_FALSE(reader->get_visible());
  EXPECT_EQ(reader->get_buffer()->get_text(true), "");
}

TEST_F(Projects, MissingOrEmptyDefaultsFallBackToTheBackup) {
  const std::string backup =
      header_record(5, true, 0) + "\r\n|SiteName|=|From Backup|=|11|\r\n|BgColor|=|#123456|=|11";
  for (bool defaults_present_but_empty : {false, true}) {
    SCOPED_TRACE(defaults_present_but_empty ? "empty defaults" : "no defaults");
    tree_->write("ref/defaults.pqref.bak", backup);
    fs::remove(*tree_ / "ref/defaults.pqref");
    if (defaults_present_but_empty) tree_->write("ref/defaults.pqref", "");
    app_state().project_name = "old";
    handle_new_project(main_, "LoadDflts");
    EXPECT_EQ(text_of(main_, "SiteNameTxt"), "From Backup");
    EXPECT_EQ(text_of(main_, "BgColorTxt"), "#123456");
    EXPECT_TRUE(checked(main_, "BgColorChk"));
    EXPECT_EQ(lower_page(main_), 5);
    EXPECT_EQ(tree_->read("ref/defaults.pqref"), backup);
    EXPECT_EQ(main_->get_title(), kBase);
    EXPECT_FALSE(app_state().project_name);
    EXPECT_TRUE(open_alerts().empty());
    expect_idle();
  }
}

TEST_F(Projects, ABackupThatCannotBeReadChangesNothing) {
  const auto before = snapshot(main_);
  struct Case {
    const char* name;
    bool make_backup_empty;
    std::string alert;
  } cases[] = {
      {"missing", false, file_error("ref/defaults.pqref.bak")},
      {"empty", true,
       "Error while loading Project Details\nPlease check file:\nref/defaults.pqref.bak\nand retry."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(*tree_ / "ref/defaults.pqref");
    fs::remove(*tree_ / "ref/defaults.pqref.bak");
    if (c.make_backup_empty) tree_->write("ref/defaults.pqref.bak", "");
    handle_new_project(main_, "LoadDflts");
    EXPECT_EQ(open_alerts(), std::vector<std::string>{c.alert});
    EXPECT_EQ(snapshot(main_), before);
    EXPECT_FALSE(tree_->exists("ref/defaults.pqref"));
    expect_idle();
    close_alerts();
  }
}

TEST(ProjectsStartUp, WithNoDefaultsAtAllTheBuilderTextsShowAndSiteNameHasTheFocus) {
  init_gtk();
  reset_app_state();
  TempTree tree;
  fs::remove(tree / "ref/defaults.pqref");
  fs::remove(tree / "ref/defaults.pqref.bak");
  Gtk::Window* main = start_up();
  drain();
  EXPECT_EQ(open_alerts(), std::vector<std::string>{file_error("ref/defaults.pqref.bak")});
  EXPECT_EQ(text_of(main, "SiteNameTxt"), "Your Site Name");
  EXPECT_EQ(text_of(main, "PerlPathTxt"), "/usr/bin/perl");
  EXPECT_EQ(main->get_focus(), dynamic_cast<Gtk::Widget*>(widget_by_name(main, "SiteNameTxt")));
  EXPECT_EQ(main->get_title(), kBase);
  expect_idle();
  close_alerts();
  delete main;
  drain();
  reset_app_state();
}

TEST_F(Projects, EachCommandLeavesTheTitleAndProjectAsItShould) {
  tree_->write("ref/defaults.pqref", small_project("Defaults"));
  tree_->write("ref/defaults.pqref.bak", small_project("Backup"));
  struct Case {
    const char* command;
    std::function<void(Gtk::Window*)> run;
    bool keeps_project;
    const char* site_name;  // what the fields show afterwards
  } cases[] = {
      {"New Project", [](Gtk::Window* m) { handle_new_project(m, nullptr); }, false, "Defaults"},
      {"New Project icon",
       [](Gtk::Window* m) { press_button(*find_named<Gtk::EventBox>(m, "NewProjEbox"), 3); }, false,
       "Defaults"},
      {"Blank All Fields", [](Gtk::Window* m) { find_named<Gtk::MenuItem>(m, "BlankAll")->activate(); }, true,
       ""},
      {"Set Current Default", [](Gtk::Window* m) { find_named<Gtk::MenuItem>(m, "SetDefault")->activate(); },
       false, "Named"},
      {"Restore Defaults", [](Gtk::Window* m) { find_named<Gtk::MenuItem>(m, "ResetDefaults")->activate(); },
       false, "Backup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    make_current("current one");
    c.run(main_);
    drain();
    EXPECT_EQ(text_of(main_, "SiteNameTxt"), c.site_name);
    EXPECT_EQ(main_->get_title(), c.keeps_project ? kBase + " - current one" : kBase);
    EXPECT_EQ(app_state().project_name,
              c.keeps_project ? std::optional<std::string>("current one") : std::nullopt);
    EXPECT_TRUE(open_alerts().empty());
    expect_idle();
    // Set Current Default replaced the defaults: put them back for the next case.
    tree_->write("ref/defaults.pqref", small_project("Defaults"));
  }
}

TEST_F(Projects, BlankAllFieldsEmptiesTextsAndSwitchesOptionsOff) {
  find_named<Gtk::Notebook>(main_, "LowerNotebook")->set_current_page(4);
  set_checked(main_, "LoginOpDirChk", true);
  set_checked(main_, "MsgBoardAllowEmailChk", true);
  handle_new_project(main_, find_named<Gtk::MenuItem>(main_, "BlankAll"));
  for (const CatalogueEntry& e : settings_catalogue()) {
    if (e.kind == SettingKind::Required || e.kind == SettingKind::Optional) {
      EXPECT_EQ(text_of(main_, e.value_widget_name()), "") << e.key;
    }
    if (e.kind == SettingKind::OutputDir) {
      std::string kind(e.key.substr(0, e.key.size() - 5));
      std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::tolower(c); });
      EXPECT_EQ(text_of(main_, e.value_widget_name()), "output\\" + kind + "\\") << e.key;
    }
    if (e.kind == SettingKind::Choice) {
      EXPECT_NE(text_of(main_, e.value_widget_name()), "") << e.key;
    }
    if (e.has_check() && e.kind != SettingKind::Required) {
      EXPECT_FALSE(checked(main_, e.check_widget_name())) << e.key;
    }
  }
  EXPECT_FALSE(find_named<Gtk::Widget>(main_, "LoginOpDirBrowseBtn")->get_sensitive());
  EXPECT_EQ(lower_page(main_), 4);
  EXPECT_TRUE(tooltips_item(main_)->get_active());
  expect_idle();
}

TEST_F(Projects, BlankAllWithoutTheBlankSetLeavesFieldsAndDefaultsAlone) {
  make_current("named");
  const std::string defaults = tree_->read("ref/defaults.pqref");
  const auto before = snapshot(main_);
  fs::remove(*tree_ / "ref/defaultsAllBlank.pqref");
  find_named<Gtk::MenuItem>(main_, "BlankAll")->activate();
  EXPECT_EQ(open_alerts(), std::vector<std::string>{file_error("ref/defaultsAllBlank.pqref")});
  EXPECT_EQ(snapshot(main_), before);
  EXPECT_EQ(tree_->read("ref/defaults.pqref"), defaults);
  EXPECT_EQ(main_->get_title(), kBase + " - named");
  expect_idle();
}

TEST_F(Projects, SetCurrentDefaultStoresPageAndTooltipsForNewProject) {
  save_dialog();
  find_named<Gtk::Notebook>(main_, "LowerNotebook")->set_current_page(3);
  tooltips_item(main_)->set_active(false);
  set_text(main_, "SiteNameTxt", "Stored");
  press(*app_state().save_window, "setdflt");
  EXPECT_FALSE(app_state().save_window->get_visible());
  EXPECT_EQ(main_->get_title(), kBase);

  find_named<Gtk::Notebook>(main_, "LowerNotebook")->set_current_page(0);
  tooltips_item(main_)->set_active(true);
  set_text(main_, "SiteNameTxt", "Changed");
  handle_new_project(main_, nullptr);
  EXPECT_TRUE(answer_question("askdiscard"));
  EXPECT_EQ(lower_page(main_), 3);
  EXPECT_EQ(app_state().current_kind, ScriptKind::Search);
  EXPECT_FALSE(tooltips_item(main_)->get_active());
  EXPECT_FALSE(tips_enabled(main_));
  EXPECT_EQ(text_of(main_, "SiteNameTxt"), "Stored");
  expect_idle();
}

TEST_F(Projects, RestoreDefaultsFromTheLoadDialogCopiesTheBackupAndHidesIt) {
  const std::string backup = small_project("Backup", 6, true);
  tree_->write("ref/defaults.pqref.bak", backup);
  tree_->write("ref/defaults.pqref", small_project("Other"));
  Gtk::Window& dialog = load_dialog();
  press(dialog, "getdflt");
  EXPECT_FALSE(dialog.get_visible());
  EXPECT_EQ(text_of(main_, "SiteNameTxt"), "Backup");
  EXPECT_EQ(lower_page(main_), 6);
  EXPECT_EQ(tree_->read("ref/defaults.pqref"), backup);
  expect_idle();
}

TEST_F(Projects, SaveLoadAndDeleteAProjectThroughTheDialogs) {
  // Awkward values in every field and mixed option states.
  std::map<std::string, std::string> expected;
  int i = 0;
  for (const CatalogueEntry& e : settings_catalogue()) {
    const bool on = i++ % 2 == 0;
    if (e.has_check()) set_checked(main_, e.check_widget_name(), on);
    if (!e.has_value_widget()) continue;
    std::string value, back;
    switch (e.value_widget) {
      case ValueWidget::TextBox:
        value = back = "first line\nsecond | line\n\ncaf\xc3\xa9";
        break;
      case ValueWidget::Combo:
        value = back = text_of(main_, e.value_widget_name()) + "x";
        break;
      default:
        if (e.kind == SettingKind::OutputDir) {
          value = "out dir/" + std::string(e.key) + "/";
          back = "out dir\\" + std::string(e.key) + "\\";
        } else {
          value = back = std::string(e.key) + " value | with bars || and \\ ";
        }
    }
    set_text(main_, e.value_widget_name(), value);
    expected[e.value_widget_name()] = back;
  }
  find_named<Gtk::Notebook>(main_, "LowerNotebook")->set_current_page(5);
  auto saved = snapshot(main_);
  for (auto& [name, value] : expected) saved[name] = value;

  save_as("my project");
  EXPECT_FALSE(app_state().save_window->get_visible());
  EXPECT_EQ(main_->get_title(), kBase + " - my project");
  EXPECT_EQ(app_state().project_name, std::optional<std::string>("my project"));
  ASSERT_TRUE(tree_->exists("proj/my project"));
  const std::string bytes = tree_->read("proj/my project");
  EXPECT_EQ(bytes.rfind("555555|=|11|=||\n", 0), 0u);
  save_as("my project");
  EXPECT_EQ(tree_->read("proj/my project"), bytes);  // saved twice, same bytes

  // Something else in every field, then the project back.
  handle_new_project(main_, find_named<Gtk::MenuItem>(main_, "BlankAll"));
  find_named<Gtk::Notebook>(main_, "LowerNotebook")->set_current_page(1);
  app_state().project_name.reset();
  Gtk::Window& dialog = load_dialog();
  EXPECT_EQ(listed(), std::vector<std::string>{"my project"});
  EXPECT_EQ(text_of(&dialog, "opncombo"), "my project");
  press(dialog, "opnbutton");
  EXPECT_FALSE(dialog.get_visible());
  EXPECT_EQ(snapshot(main_), saved);
  EXPECT_EQ(lower_page(main_), 5);
  EXPECT_EQ(main_->get_title(), kBase + " - my project");
  // Loading ran the option toggles: editability follows the check buttons.
  EXPECT_EQ(find_named<Gtk::TextView>(main_, "ReferralAdminMessageTxt")->get_editable(),
            checked(main_, "ReferralAdminMessageChk"));
  EXPECT_EQ(find_named<Gtk::Widget>(main_, "LoginOpDirBrowseBtn")->get_sensitive(),
            checked(main_, "LoginOpDirChk"));

  // The Save dialog offers the current name; deleting the only project hides
  // the Load dialog and drops the name from the title, not from the state.
  EXPECT_EQ(find_named<Gtk::Entry>(&save_dialog(), "saventry")->get_text(), "my project");
  load_dialog();
  press(dialog, "delbutton");
  EXPECT_FALSE(tree_->exists("proj/my project"));
  EXPECT_FALSE(dialog.get_visible());
  EXPECT_EQ(main_->get_title(), kBase);
  EXPECT_EQ(app_state().project_name, std::optional<std::string>("my project"));
  EXPECT_TRUE(open_alerts().empty());
  expect_idle();
}

TEST_F(Projects, DeletingOneOfTwoRefreshesTheList) {
  tree_->write("proj/one", small_project("One"));
  tree_->write("proj/two", small_project("Two"));
  Gtk::Window& dialog = load_dialog();
  EXPECT_EQ(listed().size(), 2u);
  choose(dialog, "one");
  press(dialog, "delbutton");
  EXPECT_TRUE(dialog.get_visible());
  EXPECT_EQ(listed(), std::vector<std::string>{"two"});
  EXPECT_EQ(text_of(&dialog, "opncombo"), "two");
  EXPECT_FALSE(tree_->exists("proj/one"));
  expect_idle();
}

TEST_F(Projects, LoadDialogFailures) {
  tree_->write("proj/.hidden", small_project("Hidden"));
  fs::create_directory(*tree_ / "proj/sub");
  tree_->write("proj/empty", "");
  Gtk::Window& dialog = load_dialog();
  auto names = listed();
  std::sort(names.begin(), names.end());
  // A folder is no project: it is not listed, and typed, it does not open.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "empty"}));
  set_text(main_, "SiteNameTxt", "Untouched");

  struct Case {
    const char* typed;
    const char* button;
    std::string alert;
  } cases[] = {
      {"sub", "opnbutton", file_error("proj/sub")},
      {"empty", "opnbutton",
       "Error while loading Project Details\nPlease check file:\nproj/empty\nand retry."},
      {"not there", "opnbutton", file_error("proj/not there")},
      {"", "opnbutton", "No Project Selected!"},
      {"No Saved Projects", "delbutton", "No Project Selected!"},
      {"../ref/defaults.pqref", "opnbutton", "Your Project Name must\nNOT contain: \\ / : * ? \" < > |"},
      {"../ref/defaults.pqref.bak", "delbutton", "Your Project Name must\nNOT contain: \\ / : * ? \" < > |"},
      {"..", "delbutton", "Your Project Name must\nNOT contain: \\ / : * ? \" < > |"},
      {"sub", "delbutton", "Unable to delete file\nproj/sub\nPlease remove manually\nif it exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.typed);
    load_dialog();
    choose(dialog, c.typed);
    press(dialog, c.button);
    EXPECT_EQ(open_alerts(), std::vector<std::string>{c.alert});
    EXPECT_EQ(text_of(main_, "SiteNameTxt"), "Untouched");
    EXPECT_EQ(main_->get_title(), kBase);
    expect_idle();
    close_alerts();
  }
  EXPECT_TRUE(tree_->exists("ref/defaults.pqref.bak"));
  EXPECT_TRUE(fs::is_directory(*tree_ / "proj/sub"));

  // A name that only a listing can give still opens.
  open_project(".hidden");
  EXPECT_EQ(text_of(main_, "SiteNameTxt"), "Hidden");
}

TEST_F(Projects, AnEmptyOrMissingProjectFolderOffersNoProjects) {
  Gtk::Window& dialog = load_dialog();
  EXPECT_EQ(listed(), std::vector<std::string>{"No Saved Projects"});
  EXPECT_TRUE(open_alerts().empty());
  press(dialog, "opnbutton");
  EXPECT_EQ(open_alerts(), std::vector<std::string>{"No Project Selected!"});
  close_alerts();

  fs::remove_all(*tree_ / "proj");
  load_dialog();
  EXPECT_EQ(open_alerts(), std::vector<std::string>{"Can't read project Directory:\nproj/"});
  EXPECT_EQ(text_of(&dialog, "opncombo"), "No Saved Projects");
  EXPECT_TRUE(dialog.get_visible());
  expect_idle();
  close_alerts();
  // Saving with proj/ gone: the writer's alert, and no project is named.
  save_as("nowhere");
  EXPECT_EQ(open_alerts(), std::vector<std::string>{file_error("proj/nowhere")});
  EXPECT_EQ(main_->get_title(), kBase);
  EXPECT_FALSE(app_state().project_name);
  expect_idle();
}

TEST_F(Projects, SaveDialogRefusesBadNames) {
  struct Case {
    std::string name;
    const char* alert;  // nullptr: accepted
  } cases[] = {
      {"", "You must choose a Project Name"},
      {std::string(30, 'n'), "Your Project Name must be\nless than 30 characters!"},
      {"a/b", "Your Project Name must\nNOT contain: \\ / : * ? \" < > |"},
      {"a:b", "Your Project Name must\nNOT contain: \\ / : * ? \" < > |"},
      {std::string(29, 'n'), nullptr},
      {".hidden", nullptr},
      {"a.b", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save_as(c.name);
    if (c.alert) {
      EXPECT_EQ(open_alerts(), std::vector<std::string>{c.alert});
      EXPECT_TRUE(app_state().save_window->get_visible());
      EXPECT_EQ(find_named<Gtk::Entry>(app_state().save_window, "saventry")->get_text(), c.name);
      EXPECT_EQ(main_->get_title(), kBase);
    } else {
      EXPECT_TRUE(open_alerts().empty());
      EXPECT_TRUE(tree_->exists("proj/" + c.name));
      EXPECT_EQ(main_->get_title(), kBase + " - " + c.name);
      main_->set_title(kBase);
      app_state().project_name.reset();
    }
    expect_idle();
    close_alerts();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(*tree_ / "proj"), fs::directory_iterator()), 3);
}

TEST_F(Projects, DialogsOpenFromMenuAndIconsAndTakeTheKeyboard) {
  press_button(*find_named<Gtk::EventBox>(main_, "SaveProjEbox"), 2);
  Gtk::Window* save = app_state().save_window;
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->get_visible());
  EXPECT_EQ(save->get_type_hint(), Gdk::WINDOW_TYPE_HINT_NORMAL);
  EXPECT_FALSE(save->get_decorated());
  send_key(*save, GDK_KEY_a, GdkModifierType(0));
  send_key(*save, GDK_KEY_b, GdkModifierType(0));
  EXPECT_EQ(find_named<Gtk::Entry>(save, "saventry")->get_text(), "ab");
  press(*save, "cancbutton");
  EXPECT_FALSE(save->get_visible());
  // The same window comes back, with the entry as it was left.
  find_named<Gtk::MenuItem>(main_, "save_project1")->activate();
  EXPECT_EQ(app_state().save_window, save);
  EXPECT_TRUE(save->get_visible());
  EXPECT_EQ(find_named<Gtk::Entry>(save, "saventry")->get_text(), "ab");

  tree_->write("proj/typed", small_project("Typed"));
  find_named<Gtk::MenuItem>(main_, "open_project1")->activate();
  Gtk::Window* load = app_state().load_window;
  ASSERT_NE(load, nullptr);
  EXPECT_FALSE(load->get_decorated());
  // The combo's entry holds the focus with its text selected: typing replaces it.
  for (guint key : {GDK_KEY_t, GDK_KEY_y, GDK_KEY_p, GDK_KEY_e, GDK_KEY_d})
    send_key(*load, key, GdkModifierType(0));
  EXPECT_EQ(text_of(load, "opncombo"), "typed");
  press(*load, "opnbutton");
  EXPECT_EQ(text_of(main_, "SiteNameTxt"), "Typed");
  press_button(*find_named<Gtk::EventBox>(main_, "OpenProjEbox"), 1);
  EXPECT_TRUE(load->get_visible());
  press(*load, "canclbutton");
  EXPECT_FALSE(load->get_visible());
  expect_idle();
}

TEST_F(Projects, ASaveOntoAFullDiskLeavesTheOldProjectWhole) {
  const fs::path proj = *tree_ / "proj";
  if (mount("tmpfs", proj.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "mounting a small tmpfs is not permitted here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{proj};
  const std::string old = small_project("Old and whole");
  tree_->write("proj/kept", old);
  {
    // Fill what is left of the disk.
    std::ofstream filler(proj / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  save_as("kept");
  EXPECT_EQ(open_alerts(), std::vector<std::string>{"Bytes written discrepency!\nPlease retry."});
  EXPECT_EQ(tree_->read("proj/kept"), old);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(proj)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "kept"}));
  expect_idle();
}

TEST_F(Projects, OddHeadersLoadSafely) {
  struct Case {
    const char* name;
    std::string text;
    int page;  // lower page afterwards
    bool tips;
  } cases[] = {
      {"page beyond the last", "88888888|=|0|=||\n|SiteName|=|A|=|11", 2, false},
      {"empty page field", "|=|11|=||\n|SiteName|=|B|=|11", 2, true},
      {"header alone", "4444|=|0|=|22|", 3, false},
      // Lengths count the file's bytes, also where a byte is read as Latin-1.
      {"Latin-1 header", "\xb0\xb0|=|\xb0|=||\n|SiteName|=|Caf\xe9|=|11", 1, false},
      // The first setting is taken as the header: "C" is a one-character tooltips field.
      {"no header line", "|SiteName|=|C|=|11|\n|HomePageUrl|=|D|=|11", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    find_named<Gtk::Notebook>(main_, "LowerNotebook")->set_current_page(2);
    set_text(main_, "SiteNameTxt", "before");
    tree_->write("proj/odd", c.text);
    open_project("odd");
    answer_question("askdiscard");
    EXPECT_TRUE(open_alerts().empty());
    EXPECT_EQ(lower_page(main_), c.page);
    EXPECT_EQ(static_cast<int>(app_state().current_kind), lower_page(main_));
    EXPECT_EQ(tooltips_item(main_)->get_active(), c.tips);
    EXPECT_EQ(find_named<Gtk::Notebook>(main_, "UpperNotebook")->get_current_page(), 0);
    expect_idle();
  }
  // Without a header line the first setting was taken as the header.
  EXPECT_EQ(text_of(main_, "SiteNameTxt"), "before");
  EXPECT_EQ(text_of(main_, "HomePageUrlTxt"), "D");
}

// What a project file can and cannot carry, saved and loaded as a user
// would: each row either is refused on Save (nothing written, named in the
// alert) or comes back exactly.
TEST_F(Projects, ProjectFileCases) {
  struct Case {
    const char* name;
    const char* field;
    std::string value;
    bool refused;
  } cases[] = {
      {"field separator", "SiteNameTxt", "Tom |=| Jerry", true},
      {"record break", "ReferralAdminMessageTxt", "one|\n|two", true},
      {"record break with CR LF", "ReferralAdminMessageTxt", "one|\r\n|two", true},
      {"break against the opening bar", "ReferralAdminMessageTxt", "\n|starts with a bar", true},
      {"break against the closing bar", "ReferralAdminMessageTxt", "ends with a bar|\n", true},
      {"separator against the closing bar", "HomePageUrlTxt", "http://x/|=", true},
      {"bars and line breaks apart", "ReferralAdminMessageTxt", "a | b\n| c |\n\nd", false},
      {"equals and bars", "HomePageUrlTxt", "=|http://x/?a=|b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(*tree_ / "proj/cases");
    set_text(main_, c.field, c.value);
    const std::string title = main_->get_title();
    save_as("cases");
    if (c.refused) {
      const auto alerts = open_alerts();
      ASSERT_EQ(alerts.size(), 1u);
      const std::string label =
          find_named<Gtk::Label>(main_,
                                 std::string(c.field).replace(std::string(c.field).size() - 3, 3, "Label"))
              ->get_text();
      EXPECT_EQ(alerts[0].rfind("-" + label + "- holds \"|=|\"", 0), 0u) << alerts[0];
      EXPECT_FALSE(tree_->exists("proj/cases"));
      EXPECT_EQ(main_->get_title(), title);
      EXPECT_TRUE(app_state().save_window->get_visible());
      close_alerts();
    } else {
      EXPECT_TRUE(open_alerts().empty());
      set_text(main_, c.field, "something else");
      open_project("cases");
      answer_question("askdiscard");
      EXPECT_EQ(text_of(main_, c.field), c.value);
    }
    set_text(main_, c.field, "plain");
    expect_idle();
  }

  // "No Saved Projects" stands for no name in the Load dialog.
  save_as("No Saved Projects");
  EXPECT_EQ(open_alerts(), std::vector<std::string>{"You must choose a Project Name"});
  EXPECT_FALSE(tree_->exists("proj/No Saved Projects"));
  close_alerts();
}

TEST_F(Projects, HandEditedFilesLoadAsMeant) {
  const std::string body =
      header_record(0, true, 0) +
      "\n|SiteName|=|S|=|0|\n|PerlPath|=||=|0|\n|BgColor|=|#fff|=|0|\n|LoginOpDir|=|out\\|=|0";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"as written", body},
      {"final line feed", body + "\n"},
      {"final CR LF", body + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_checked(main_, "LoginOpDirChk", true);
    set_checked(main_, "BgColorChk", true);
    tree_->write("proj/edited", c.text);
    open_project("edited");
    answer_question("askdiscard");
    EXPECT_TRUE(open_alerts().empty());
    // The editor's line break does not turn the last option on.
    EXPECT_FALSE(checked(main_, "LoginOpDirChk"));
    EXPECT_FALSE(checked(main_, "BgColorChk"));
    // A required field's marker is no option: a file cannot untick it.
    EXPECT_TRUE(checked(main_, "SiteNameChk"));
    EXPECT_TRUE(checked(main_, "PerlPathChk"));
    EXPECT_FALSE(find_named<Gtk::Widget>(main_, "SiteNameChk")->get_sensitive());
    EXPECT_EQ(text_of(main_, "SiteNameTxt"), "S");
    EXPECT_EQ(text_of(main_, "LoginOpDirTxt"), "out\\");
    expect_idle();
  }
}

// proj/ as other programs leave it: a name that is not UTF-8, a pipe, a
// folder and names in mixed case.
TEST_F(Projects, EveryFileOfTheProjectFolderCanBeListedOpenedAndDeleted) {
  tree_->write("proj/caf\xe9", small_project("Latin"));
  tree_->write("proj/beta", small_project("Beta"));
  tree_->write("proj/Alpha", small_project("Alpha"));
  tree_->write("proj/gamma", small_project("Gamma"));
  ASSERT_EQ(mkfifo((*tree_ / "proj/a pipe").c_str(), 0600), 0);
  fs::create_directory(*tree_ / "proj/a folder");

  Gtk::Window& dialog = load_dialog();
  EXPECT_EQ(listed(), (std::vector<std::string>{"Alpha", "beta", "caf\xc3\xa9", "gamma"}));

  // Opened by its real bytes, shown readably.
  press(dialog, "opnbutton");  // the first entry, Alpha
  EXPECT_EQ(text_of(main_, "SiteNameTxt"), "Alpha");
  open_project("caf\xc3\xa9");
  EXPECT_EQ(text_of(main_, "SiteNameTxt"), "Latin");
  EXPECT_EQ(main_->get_title(), kBase + " - caf\xc3\xa9");

  // A pipe typed in by hand is refused at once instead of blocking.
  open_project("a pipe");
  EXPECT_EQ(open_alerts(), std::vector<std::string>{file_error("proj/a pipe")});
  close_alerts();
  expect_idle();

  // Deleted by its real bytes; the current project's title goes with it.
  load_dialog();
  choose(dialog, "caf\xc3\xa9");
  press(dialog, "delbutton");
  EXPECT_TRUE(open_alerts().empty());
  EXPECT_FALSE(tree_->exists("proj/caf\xe9"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(main_->get_title(), kBase);
  EXPECT_TRUE(tree_->exists("proj/a pipe"));
  EXPECT_TRUE(fs::is_directory(*tree_ / "proj/a folder"));
}

// A failure never looks like a success: the title, the project and the
// closing messages follow only what was really done.
TEST_F(Projects, FailuresAreNotReportedAsSuccess) {
  // Save As onto a file that cannot be replaced.
  fs::create_directory(*tree_ / "proj/taken");
  save_as("taken");
  EXPECT_EQ(open_alerts(), std::vector<std::string>{file_error("proj/taken")});
  EXPECT_EQ(main_->get_title(), kBase);
  EXPECT_FALSE(app_state().project_name);
  close_alerts();

  // Delete of the current project that fails keeps the title.
  make_current("mine");
  fs::remove(*tree_ / "proj/mine");
  fs::create_directory(*tree_ / "proj/mine");
  tree_->write("proj/mine/inside", "x");
  Gtk::Window& dialog = load_dialog();
  choose(dialog, "mine");
  press(dialog, "delbutton");
  EXPECT_EQ(open_alerts(), std::vector<std::string>{
                               "Unable to delete file\nproj/mine\nPlease remove manually\nif it exists."});
  EXPECT_EQ(main_->get_title(), kBase + " - mine");
  close_alerts();
  expect_idle();
}

}  // namespace
}  // namespace pq::test

// The ToolTips switch, Preview Style, the folder chooser, the Manual, the
// about window and the help links, driven through the main window.
#include "gui_fixture.hpp"

#include <gdk/gdkkeysyms.h>

#include <filesystem>

#include "appearance/appearance.hpp"
#include "appearance/core/help_links.hpp"
#include "appearance/core/manual_text.hpp"
#include "projects/projects.hpp"

namespace pq::test {
namespace {

constexpr auto kAlt = GDK_MOD1_MASK;

class AppearanceTest : public MainWindowTest {
 protected:
  TooltipsGroup& tips() { return *find_named<TooltipsGroup>(main_, "tooltips"); }
  Gtk::CheckMenuItem& tooltips_item() { return *w<Gtk::CheckMenuItem>("ToolTyps"); }

  Gtk::FileChooserDialog& chooser() {
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(app_state().browse_window);
    EXPECT_NE(chooser, nullptr);
    return *chooser;
  }

  void unlock_and_browse(const std::string& prefix) {
    w<Gtk::CheckButton>(prefix + "OpDirChk")->set_active(true);
    w<Gtk::Button>(prefix + "OpDirBrowseBtn")->clicked();
    drain();
  }

  void show_page(int page) {
    w<Gtk::Notebook>("LowerNotebook")->set_current_page(page);
    drain();
  }
};

// Tips the switch must leave alone: the toolbar icons' and the dialogs'.
TEST_F(AppearanceTest, ToolTipsOffHidesOnlyTheMainWindowsTips) {
  auto* site = w<Gtk::Widget>("SiteNameTxt");
  // The toolbar's items hand their tips to the icons they hold.
  auto* icon = w<Gtk::Widget>("NewProjEbox");
  handle_save_project(main_);
  drain();
  Gtk::Window* save = app_state().save_window;
  ASSERT_NE(save, nullptr);
  std::vector<Gtk::Widget*> dialog_tipped;
  for (const std::string& name : entered_names(*save)) {
    if (auto* widget = find_named<Gtk::Widget>(save, name); widget && widget->get_has_tooltip())
      dialog_tipped.push_back(widget);
  }
  ASSERT_FALSE(dialog_tipped.empty());

  send_key(*main_, GDK_KEY_t, kAlt);
  EXPECT_FALSE(tooltips_item().get_active());
  EXPECT_FALSE(tips().enabled());
  EXPECT_FALSE(site->get_has_tooltip());
  EXPECT_FALSE(w<Gtk::Widget>("NewProjectMenu")->get_has_tooltip());
  EXPECT_TRUE(icon->get_has_tooltip());
  for (Gtk::Widget* widget : dialog_tipped) EXPECT_TRUE(widget->get_has_tooltip()) << widget->get_name();

  send_key(*main_, GDK_KEY_t, kAlt);
  EXPECT_TRUE(tooltips_item().get_active());
  EXPECT_TRUE(site->get_has_tooltip());
  EXPECT_EQ(site->get_tooltip_text(), tips().tip_of(*site));
}

// A project saved with the tips off switches them off, and Alt+T brings
// them back for good; the next save stores what the item shows.
TEST_F(AppearanceTest, TheItemTheTipsAndTheSavedHeaderAgree) {
  auto& st = app_state();
  send_key(*main_, GDK_KEY_t, kAlt);
  save_settings_file(main_, "tipsoff");
  drain();
  EXPECT_EQ(tree_->read("proj/tipsoff").substr(0, 6), "0|=|0|");
  send_key(*main_, GDK_KEY_t, kAlt);
  ASSERT_TRUE(tips().enabled());

  st.mode = OperationMode::LoadProject;
  load_settings_file(main_, "tipsoff");
  st.mode = OperationMode::Idle;
  drain();
  EXPECT_FALSE(tooltips_item().get_active());
  EXPECT_FALSE(tips().enabled());
  EXPECT_FALSE(w<Gtk::Widget>("SiteNameTxt")->get_has_tooltip());

  send_key(*main_, GDK_KEY_t, kAlt);
  EXPECT_TRUE(tips().enabled());
  EXPECT_TRUE(w<Gtk::Widget>("SiteNameTxt")->get_has_tooltip());
  save_settings_file(main_, "tipson");
  drain();
  for (Gtk::Window* alert : visible_toplevels(main_)) ADD_FAILURE() << alert_text(*alert);
  EXPECT_EQ(tree_->read("proj/tipson").substr(0, 7), "0|=|11|");
}

TEST_F(AppearanceTest, LoadingAStoredSkinAppliesIt) {
  auto& st = app_state();
  const std::string records = tree_->read("ref/defaults.pqref").substr(std::string("0|=|11|=||").size());
  tree_->write("proj/sky", "0|=|11|=|333|" + records);
  st.mode = OperationMode::LoadProject;
  load_settings_file(main_, "sky");
  st.mode = OperationMode::Idle;
  drain();
  EXPECT_EQ(st.skin, 3);
  // Skin 0 stored: the skin in force stays.
  tree_->write("proj/none", "0|=|11|=||" + records);
  st.mode = OperationMode::LoadProject;
  load_settings_file(main_, "none");
  EXPECT_EQ(st.skin, 3);
}

TEST_F(AppearanceTest, BlankAllFieldsKeepsTheSkinAndTheTips) {
  handle_skin(main_, "22");
  send_key(*main_, GDK_KEY_t, kAlt);
  send_key(*main_, GDK_KEY_b, kAlt);
  EXPECT_EQ(w<Gtk::Entry>("SiteNameTxt")->get_text(), "");
  EXPECT_EQ(app_state().skin, 2);
  EXPECT_FALSE(tooltips_item().get_active());
  EXPECT_FALSE(tips().enabled());
}

TEST_F(AppearanceTest, BrowseFillsTheEntryOfThePageOnShow) {
  const std::string cwd = Glib::get_current_dir();
  unlock_and_browse("Feedback");
  Gtk::FileChooserDialog& dialog = chooser();
  EXPECT_TRUE(dialog.get_visible());
  EXPECT_EQ(dialog.get_title(), "#!/perl -qorver -Select -Output -Directory");
  EXPECT_EQ(dialog.get_action(), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(dialog.get_create_folders());
  EXPECT_EQ(static_cast<Gtk::Window*>(dialog.get_data("MainWindowKey")), main_);
  ASSERT_NE(find_named<Gtk::Button>(&dialog, "cancel_button1"), nullptr);
  auto* ok = find_named<Gtk::Button>(&dialog, "BrowseDirSubmit");
  ASSERT_NE(ok, nullptr);
  // The file list's menu offers no renaming or deleting.
  int groups = 0;
  std::vector<Gtk::Widget*> todo{&dialog};
  while (!todo.empty()) {
    Gtk::Widget* widget = todo.back();
    todo.pop_back();
    if (GActionGroup* group = gtk_widget_get_action_group(widget->gobj(), "item")) {
      ++groups;
      for (const char* action : {"rename", "delete", "trash"}) {
        if (g_action_group_has_action(group, action)) {
          EXPECT_FALSE(g_action_group_get_action_enabled(group, action)) << action;
        }
      }
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(widget))
      for (Gtk::Widget* child : container->get_children()) todo.push_back(child);
  }
  EXPECT_EQ(groups, 1);
  ASSERT_TRUE(wait_until([&] { return dialog.get_current_folder() == cwd + "/output/feedback"; }))
      << dialog.get_current_folder();

  // OK with nothing picked: the folder shown, ending in a separator.
  ok->clicked();
  drain();
  EXPECT_EQ(w<Gtk::Entry>("FeedbackOpDirTxt")->get_text(), cwd + "/output/feedback/");
  EXPECT_FALSE(dialog.get_visible());

  // The page shown when OK is pressed is the one written to, locked or not.
  unlock_and_browse("Feedback");
  EXPECT_EQ(app_state().browse_window, &dialog) << "one chooser, kept";
  show_page(3);
  ok->clicked();
  drain();
  EXPECT_EQ(w<Gtk::Entry>("SearchOpDirTxt")->get_text(), cwd + "/output/feedback/");
  EXPECT_EQ(app_state().current_kind, ScriptKind::Search);
}

// OK without touching anything gives back what the entry held: a folder
// picked last time, or a typed last part that names no folder yet, which
// waits in the selection line. Pressed at once or after the list loaded.
TEST_F(AppearanceTest, OkWithNothingChangedKeepsTheEntrysFolder) {
  const std::string cwd = Glib::get_current_dir();
  std::filesystem::create_directories(*tree_ / "output/feedback/subA");
  struct Case {
    std::string entry, after_ok;
  };
  const Case cases[] = {
      {cwd + "/output/feedback/subA", cwd + "/output/feedback/subA"},
      {"output/feedback/subA", cwd + "/output/feedback/subA"},
      {"output/feedback/not-yet", cwd + "/output/feedback/not-yet"},
      {"output/feedback/", cwd + "/output/feedback/"},
  };
  for (bool wait_for_list : {false, true}) {
    for (const Case& c : cases) {
      w<Gtk::Entry>("FeedbackOpDirTxt")->set_text(c.entry);
      unlock_and_browse("Feedback");
      if (wait_for_list) {
        ASSERT_TRUE(wait_until([&] { return chooser().get_current_folder() == cwd + "/output/feedback"; }));
        wait_until([] { return false; }, 300);
      }
      find_named<Gtk::Button>(&chooser(), "BrowseDirSubmit")->clicked();
      drain();
      EXPECT_EQ(std::string(w<Gtk::Entry>("FeedbackOpDirTxt")->get_text()), c.after_ok)
          << c.entry << " " << wait_for_list;
      // And a second round trip changes nothing more.
      unlock_and_browse("Feedback");
      find_named<Gtk::Button>(&chooser(), "BrowseDirSubmit")->clicked();
      drain();
      EXPECT_EQ(std::string(w<Gtk::Entry>("FeedbackOpDirTxt")->get_text()), c.after_ok)
          << c.entry << " twice";
    }
  }
}

// A folder opened after the preload is what OK gives, not the preloaded
// part under it.
TEST_F(AppearanceTest, OkAfterOpeningAnotherFolderGivesThatFolder) {
  const std::string cwd = Glib::get_current_dir();
  std::filesystem::create_directories(*tree_ / "output/feedback/subA");
  w<Gtk::Entry>("FeedbackOpDirTxt")->set_text("output/feedback/subA");
  unlock_and_browse("Feedback");
  chooser().set_current_folder(cwd + "/output/referral");
  ASSERT_TRUE(wait_until([&] { return chooser().get_current_folder() == cwd + "/output/referral"; }));
  wait_until([] { return false; }, 300);
  find_named<Gtk::Button>(&chooser(), "BrowseDirSubmit")->clicked();
  drain();
  EXPECT_EQ(std::string(w<Gtk::Entry>("FeedbackOpDirTxt")->get_text()), cwd + "/output/referral/");
}

TEST_F(AppearanceTest, CancelKeepsTheEntryAndTheNextBrowseStartsFromIt) {
  const std::string cwd = Glib::get_current_dir();
  show_page(1);
  unlock_and_browse("Referral");
  Gtk::FileChooserDialog& dialog = chooser();
  dialog.set_current_folder(cwd + "/proj");
  drain();
  find_named<Gtk::Button>(&dialog, "cancel_button1")->clicked();
  drain();
  EXPECT_FALSE(dialog.get_visible());
  EXPECT_EQ(w<Gtk::Entry>("ReferralOpDirTxt")->get_text(), "output/referral/");
  w<Gtk::Button>("ReferralOpDirBrowseBtn")->clicked();
  EXPECT_TRUE(wait_until([&] { return dialog.get_current_folder() == cwd + "/output/referral"; }))
      << dialog.get_current_folder();

  // A loaded project holds the directory form, with backslashes.
  w<Gtk::Entry>("ReferralOpDirTxt")->set_text("output\\guestbook\\");
  w<Gtk::Button>("ReferralOpDirBrowseBtn")->clicked();
  EXPECT_TRUE(wait_until([&] { return dialog.get_current_folder() == cwd + "/output/guestbook"; }))
      << dialog.get_current_folder();
}

TEST_F(AppearanceTest, TheManualIsBuiltOnceWithItsHeadingsInBlue) {
  send_key(*main_, GDK_KEY_m, kAlt);
  Gtk::Window* manual = app_state().help_window;
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(manual->get_visible());
  EXPECT_EQ(manual->get_title(), "#!/perl -qorver -Manual");
  auto* text = find_named<Gtk::TextView>(manual, "pqHlpText");
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->get_editable());
  const Glib::ustring first = text->get_buffer()->get_text();

  std::string expected;
  for (const ManualRow& row : manual_rows())
    expected += std::string(row.heading) + (row.body ? row.body : "");
  EXPECT_EQ(first, expected);

  // The first heading is blue, the body after it is not.
  auto tag = text->get_buffer()->get_tag_table()->lookup("heading");
  ASSERT_TRUE(tag);
  auto at = text->get_buffer()->get_iter_at_offset(5);
  EXPECT_TRUE(at.has_tag(tag));
  at = text->get_buffer()->get_iter_at_offset(static_cast<int>(std::string(manual_rows()[0].heading).size()) +
                                              5);
  EXPECT_FALSE(at.has_tag(tag));
  Gdk::RGBA blue = tag->property_foreground_rgba();
  EXPECT_EQ(blue.get_blue_u(), 0xBBBB);
  EXPECT_EQ(blue.get_red_u(), 0);

  find_named<Gtk::Button>(manual, "pqHlpExit")->clicked();
  drain();
  EXPECT_FALSE(manual->get_visible());
  w<Gtk::MenuItem>("manual1")->activate();
  press_button(*w<Gtk::Widget>("HelpManualEbox"), 1);
  EXPECT_EQ(app_state().help_window, manual);
  EXPECT_TRUE(manual->get_visible());
  EXPECT_EQ(text->get_buffer()->get_text(), first);
}

TEST_F(AppearanceTest, TheAboutWindowHidesAndComesBack) {
  send_key(*main_, GDK_KEY_v, kAlt);
  Gtk::Window* about = app_state().about_window;
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->get_visible());
  auto* close = find_named<Gtk::Button>(about, "button");
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->has_focus());
  close->clicked();
  drain();
  EXPECT_FALSE(about->get_visible());
  press_button(*w<Gtk::Widget>("AboutEbox"), 3);
  EXPECT_EQ(app_state().about_window, about);
  EXPECT_TRUE(about->get_visible());
}

TEST_F(AppearanceTest, FaqWebSiteAndTheImageStripOpenTheirPages) {
  OpenRecorder recorder;
  const std::string faq = "file://" + Glib::get_current_dir() + "/faq/index.html";
  send_key(*main_, GDK_KEY_q, kAlt);
  press_button(*w<Gtk::Widget>("FaqEbox"), 1);
  send_key(*main_, GDK_KEY_w, kAlt);
  press_button(*w<Gtk::Widget>("LeftDecoEbox"), 2);
  const std::vector<std::string> expected = {faq, faq, kVendorHomePage, kVendorHomePage};
  EXPECT_EQ(recorder.uris, expected);
  EXPECT_TRUE(tree_->exists(kFaqPage));
}

// No menu item, icon or button of the main window is left without a
// command.
TEST_F(AppearanceTest, EveryCommandAnswers) {
  int items = 0, icons = 0, buttons = 0;
  for (const std::string& name : entered_names(*main_)) {
    Glib::Object* object = widget_by_name(main_, name);
    auto has = [object](const char* signal) {
      guint id = g_signal_lookup(signal, G_OBJECT_TYPE(object->gobj()));
      return id != 0 && g_signal_has_handler_pending(object->gobj(), id, 0, TRUE);
    };
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(object)) {
      if (item->get_submenu() || !item->get_child()) continue;  // titles and separators
      ++items;
      EXPECT_TRUE(has("activate") || has("toggled")) << name;
    } else if (dynamic_cast<Gtk::EventBox*>(object)) {
      ++icons;
      EXPECT_TRUE(has("button-press-event")) << name;
    } else if (dynamic_cast<Gtk::Button*>(object) && !dynamic_cast<Gtk::ToggleButton*>(object)) {
      ++buttons;
      EXPECT_TRUE(has("clicked")) << name;
    }
  }
  EXPECT_EQ(items, 23);
  EXPECT_EQ(icons, 12);
  EXPECT_EQ(buttons, 1 + 7 + 7);
}

class PreviewTest : public AppearanceTest {
 protected:
  void set(const std::string& key, const std::string& text) { w<Gtk::Entry>(key + "Txt")->set_text(text); }
  void set_choice(const std::string& key, const std::string& text) {
    w<Gtk::ComboBoxText>(key + "Txt")->get_entry()->set_text(text);
  }
  std::string preview() {
    w<Gtk::Button>("PreviewStyleBtn")->clicked();
    drain();
    return tree_->read("ref/styledemo.css");
  }
  static std::string line(const std::string& css, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = css.find('\n', start) + 1;
    return css.substr(start, css.find('\n', start) - start);
  }
};

TEST_F(PreviewTest, TheFieldsTextsFillTheScriptsRules) {
  OpenRecorder recorder;
  set("BgColor", "#0000A0");
  set("FgColor", "#A6CAF0");
  set("FontFamily", "Verdana");
  set("LinkColor", "#FF0000");
  set("LinkHoverColor", "#00FF00");
  set_choice("FontSize", "12px");
  set_choice("BodyAlign", "center");
  set_choice("TableBorder", "2px");
  // Unticked options: the texts shown are used all the same.
  for (const char* key : {"BgColor", "FgColor", "FontFamily", "LinkColor"})
    EXPECT_FALSE(w<Gtk::CheckButton>(std::string(key) + "Chk")->get_active());
  const std::string css = preview();
  const auto has = [&css](const std::string& rule) {
    return css.find("\n" + rule + "\n") != std::string::npos;
  };
  EXPECT_TRUE(
      has("body{margin:0;padding:1em;background:#0000A0;color:#A6CAF0;font-family:Verdana;font-size:12px;"
          "text-align:center;line-height:1.5;overflow-wrap:anywhere}"))
      << css;
  EXPECT_TRUE(has("a:hover,a:focus{color:#00FF00}"));
  EXPECT_TRUE(has("table{border-collapse:collapse;border:2px solid #A6CAF0;max-width:100%}"));
  // Buttons carry the page's background on the link colour.
  EXPECT_TRUE(
      has("button,input[type=submit]{margin:1.2em 0 0;padding:.55em 1.4em;font:inherit;font-weight:bold;"
          "color:#0000A0;background:#FF0000;border:2px solid #FF0000;border-radius:4px;cursor:pointer}"));
  EXPECT_TRUE(has("#pq-size::after{content:\"12px\"}"));
  EXPECT_EQ(app_state().mode, OperationMode::Idle);
  EXPECT_FALSE(app_state().output.has_value());
  EXPECT_FALSE(app_state().abort);
  ASSERT_EQ(recorder.uris.size(), 1u);
  EXPECT_EQ(recorder.uris[0], "file://" + Glib::get_current_dir() + "/ref/styledemo.html");

  // The sample page is built as the scripts' pages are, and names every
  // value the sheet lists.
  const std::string page = tree_->read("ref/styledemo.html");
  for (const char* part :
       {"<link rel=\"stylesheet\" href=\"styledemo.css\">", "<div class=\"pq-wrap\">\n<header>", "<main>",
        "<label for=\"name\">", "<div class=\"pq-notice\" role=\"status\">", "<article class=\"pq-entry\">",
        "<footer>", "id=\"pq-bg\"", "id=\"pq-border\""})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  EXPECT_EQ(page.find("class=\"gb\""), std::string::npos) << "no table look of its own";

  // A second preview replaces the file.
  set("BgColor", "");
  set("FgColor", "white|=|black");
  const std::string second = preview();
  EXPECT_NE(second.find("\nbody{margin:0;padding:1em;background:;color:white;font-family:"),
            std::string::npos);
}

// The sheet's declared encoding is the one its bytes are in.
TEST_F(PreviewTest, TheSheetIsUtf8AndSaysSo) {
  OpenRecorder recorder;
  set("FontFamily", "D\u00e9j\u00e0 Vu Sans");
  const std::string css = preview();
  EXPECT_EQ(line(css, 0), "@charset \"UTF-8\";");
  EXPECT_NE(css.find("font-family:D\xc3\xa9j\xc3\xa0 Vu Sans;"), std::string::npos);
  EXPECT_TRUE(g_utf8_validate(css.data(), static_cast<gssize>(css.size()), nullptr));
  EXPECT_NE(tree_->read("ref/styledemo.html").find("<meta charset=\"utf-8\">"), std::string::npos);
}

TEST_F(PreviewTest, AnUnwritableSheetBringsTheAlertAndOpensNothing) {
  OpenRecorder recorder;
  std::filesystem::remove_all(*tree_ / "ref");
  w<Gtk::Button>("PreviewStyleBtn")->clicked();
  drain();
  EXPECT_TRUE(recorder.uris.empty());
  auto alerts = visible_toplevels(main_);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(
      alert_text(*alerts[0]),
      "An error occurred while attempting Preview Style\nPlease check file: ref/styledemo.css\nand retry.");
  EXPECT_FALSE(app_state().abort);
  EXPECT_EQ(app_state().mode, OperationMode::Idle);
}

}  // namespace
}  // namespace pq::test

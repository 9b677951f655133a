// Option check buttons, the record of the focused field, Cut, Copy, Paste.
#include "gui_fixture.hpp"

#include <gdk/gdkkeysyms.h>

namespace pq::test {
namespace {

const char* const kTrackedFields[] = {
    "SiteNameTxt",
    "HomePageUrlTxt",
    "AdminEmailTxt",
    "PerlPathTxt",
    "SendmailPathTxt",
    "BannerPathTxt",
    "BgColorTxt",
    "FgColorTxt",
    "FontFamilyTxt",
    "LinkColorTxt",
    "LinkHoverColorTxt",
    "FeedbackOpDirTxt",
    "FeedbackUrlDirTxt",
    "ReferralOpDirTxt",
    "ReferralUrlDirTxt",
    "ReferralAdminMessageTxt",
    "MaillistOpDirTxt",
    "MaillistUrlDirTxt",
    "MaillistAdminMessageTxt",
    "SearchOpDirTxt",
    "SearchUrlDirTxt",
    "SearchStartPathTxt",
    "SearchStartUrlTxt",
    "SrchExcldDirsTxt",
    "SrchExcldFylesTxt",
    "MsgBoardOpDirTxt",
    "MsgBoardUrlDirTxt",
    "MsgBoardTitleTxt",
    "GuestbookOpDirTxt",
    "GuestbookUrlDirTxt",
    "LoginAdminMessageTxt",
    "LoginOpDirTxt",
    "LoginMaillistPathTxt",
    "LoginUrlDirTxt",
    "MembersUrlTxt",
};

enum class Unlocks { Entry, TextBox, OutputDir };

struct OptionRow {
  const char* key;
  Unlocks kind;
};

const OptionRow kOptions[] = {
    {"FontFamily", Unlocks::Entry},
    {"LinkColor", Unlocks::Entry},
    {"LinkHoverColor", Unlocks::Entry},
    {"BannerPath", Unlocks::Entry},
    {"BgColor", Unlocks::Entry},
    {"FgColor", Unlocks::Entry},
    {"SrchExcldDirs", Unlocks::Entry},
    {"SrchExcldFyles", Unlocks::Entry},
    {"LoginMaillistPath", Unlocks::Entry},
    {"ReferralAdminMessage", Unlocks::TextBox},
    {"MaillistAdminMessage", Unlocks::TextBox},
    {"LoginAdminMessage", Unlocks::TextBox},
    {"FeedbackOpDir", Unlocks::OutputDir},
    {"ReferralOpDir", Unlocks::OutputDir},
    {"MaillistOpDir", Unlocks::OutputDir},
    {"SearchOpDir", Unlocks::OutputDir},
    {"MsgBoardOpDir", Unlocks::OutputDir},
    {"GuestbookOpDir", Unlocks::OutputDir},
    {"LoginOpDir", Unlocks::OutputDir},
};

std::string text_of(Gtk::Widget* field) {
  if (auto* entry = dynamic_cast<Gtk::Entry*>(field)) return entry->get_text();
  if (auto* view = dynamic_cast<Gtk::TextView*>(field)) return view->get_buffer()->get_text();
  return "<not a text field>";
}

bool editable(Gtk::Widget* field) {
  if (auto* entry = dynamic_cast<Gtk::Entry*>(field)) return entry->get_editable();
  if (auto* view = dynamic_cast<Gtk::TextView*>(field)) return view->get_editable();
  return false;
}

void set_text(Gtk::Widget* field, const std::string& text) {
  if (auto* entry = dynamic_cast<Gtk::Entry*>(field)) entry->set_text(text);
  if (auto* view = dynamic_cast<Gtk::TextView*>(field)) view->get_buffer()->set_text(text);
}

void select(Gtk::Widget* field, int from, int to) {
  if (auto* entry = dynamic_cast<Gtk::Entry*>(field)) entry->select_region(from, to);
  if (auto* view = dynamic_cast<Gtk::TextView*>(field)) {
    auto buffer = view->get_buffer();
    buffer->select_range(buffer->get_iter_at_offset(to), buffer->get_iter_at_offset(from));
  }
}

void place_cursor(Gtk::Widget* field, int at) { select(field, at, at); }

Glib::RefPtr<Gtk::Clipboard> clipboard() { return Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD); }

class OptionsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Focus events reach the fields only while the window holds the
    // display's focus.
    main_->present();
    ASSERT_TRUE(wait_until([&] { return main_->has_toplevel_focus(); }));
  }

  // Turns the notebooks to the page holding `widget` and gives it the focus.
  void focus(Gtk::Widget* widget) {
    for (Gtk::Widget* child = widget; child->get_parent(); child = child->get_parent()) {
      if (auto* notebook = dynamic_cast<Gtk::Notebook*>(child->get_parent())) {
        notebook->set_current_page(notebook->page_num(*child));
      }
    }
    widget->grab_focus();
    EXPECT_TRUE(wait_until([&] { return widget->has_focus(); })) << widget->get_name();
  }

  std::map<std::string, std::string> all_texts() {
    std::map<std::string, std::string> texts;
    for (const char* name : kTrackedFields) texts[name] = text_of(w<Gtk::Widget>(name));
    return texts;
  }

  // Which fields can be edited and which Browse buttons pressed.
  std::map<std::string, bool> all_locks() {
    std::map<std::string, bool> locks;
    for (const char* name : kTrackedFields) locks[name] = editable(w<Gtk::Widget>(name));
    for (const auto& row : kOptions) {
      if (row.kind == Unlocks::OutputDir) {
        std::string browse = std::string(row.key) + "BrowseBtn";
        locks[browse] = w<Gtk::Widget>(browse)->is_sensitive();
      }
    }
    return locks;
  }
};

TEST_F(OptionsTest, OptionButtonsLockAndUnlockTheirFieldsKeepingTheText) {
  for (const auto& row : kOptions) {
    const std::string key = row.key;
    SCOPED_TRACE(key);
    auto* chk = w<Gtk::CheckButton>(key + "Chk");
    auto* field = w<Gtk::Widget>(key + "Txt");
    ASSERT_TRUE(chk && field);
    Gtk::Widget* browse = row.kind == Unlocks::OutputDir ? w<Gtk::Widget>(key + "BrowseBtn") : nullptr;
    const std::string text = text_of(field);
    auto expect_unlocked = [&](bool on) {
      EXPECT_EQ(editable(field), on);
      if (browse) {
        EXPECT_EQ(browse->is_sensitive(), on);
      }
    };
    ASSERT_FALSE(chk->get_active());
    expect_unlocked(false);
    chk->set_active(true);
    expect_unlocked(true);
    chk->set_active(false);
    expect_unlocked(false);
    EXPECT_EQ(text_of(field), text);
  }
}

// The required fields' buttons are ticked and locked, a click cannot untick
// them, their fields are editable; neither they nor the buttons without a
// field move any field's lock.
TEST_F(OptionsTest, RequiredChecksAreTickedAndLockedAndFieldlessButtonsChangeNothingElse) {
  const char* required[] = {
      "SiteNameChk",      "HomePageUrlChk",     "AdminEmailChk",     "PerlPathChk",
      "SendmailPathChk",  "FeedbackUrlDirChk",  "ReferralUrlDirChk", "MaillistUrlDirChk",
      "SearchUrlDirChk",  "SearchStartPathChk", "SearchStartUrlChk", "MsgBoardUrlDirChk",
      "MsgBoardTitleChk", "GuestbookUrlDirChk", "LoginUrlDirChk",    "MembersUrlChk"};
  for (const char* name : required) {
    auto* chk = w<Gtk::CheckButton>(name);
    ASSERT_NE(chk, nullptr) << name;
    EXPECT_TRUE(chk->get_active()) << name;
    EXPECT_FALSE(chk->is_sensitive()) << name << " cannot be clicked";
    press_button(*chk, 1);
    EXPECT_TRUE(chk->get_active()) << name << " stays ticked after a click";
    const std::string key = std::string(name).substr(0, std::string(name).size() - 3);
    EXPECT_TRUE(w<Gtk::Entry>(key + "Txt")->get_editable()) << key;
  }
  const auto locks = all_locks();
  // The loader sets every button's state; these must not move any field.
  std::vector<const char*> others(std::begin(required), std::end(required));
  others.insert(others.end(),
                {"MaillistAllowSendListChk", "MsgBoardDisableHtmlChk", "MsgBoardAllowEmailChk"});
  for (const char* name : others) {
    auto* chk = w<Gtk::CheckButton>(name);
    chk->set_active(!chk->get_active());
    EXPECT_EQ(all_locks(), locks) << name;
    chk->set_active(!chk->get_active());
  }
}

TEST_F(OptionsTest, FocusIsRecordedForTrackedFieldsOnly) {
  for (const char* name : kTrackedFields) {
    focus(w<Gtk::Widget>(name));
    EXPECT_EQ(app_state().focused_field.value_or("<none>"), name);
  }
  // Each untracked widget is focused from a tracked field on the pages
  // already shown: turning a page that holds the focus moves the focus.
  struct Pair {
    const char* tracked;
    Gtk::Widget* untracked;
  } pairs[] = {
      {"FontFamilyTxt", w<Gtk::ComboBox>("BodyAlignTxt")->get_entry()},
      {"FontFamilyTxt", w<Gtk::Widget>("PreviewStyleBtn")},
      {"SiteNameTxt", w<Gtk::Widget>("CSHTxt")},
      {"FeedbackUrlDirTxt", w<Gtk::Widget>("FeedbackOpDirChk")},
  };
  for (const auto& pair : pairs) {
    focus(w<Gtk::Widget>(pair.tracked));
    focus(pair.untracked);
    EXPECT_EQ(app_state().focused_field.value_or("<none>"), pair.tracked) << pair.untracked->get_name();
  }
}

// The three ways to give each Edit command.
struct Source {
  const char* name;
  std::function<void(Gtk::Window&, const char* item, const char* icon, guint key)> run;
};

void run_command(const Source& source, Gtk::Window& window, const std::string& command) {
  static const std::map<std::string, std::tuple<const char*, const char*, guint>> commands = {
      {"cut", {"cut1", "CutEbox", GDK_KEY_x}},
      {"copy", {"copy1", "CopyEbox", GDK_KEY_c}},
      {"paste", {"paste1", "PasteEbox", GDK_KEY_v}},
  };
  const auto& [item, icon, key] = commands.at(command);
  source.run(window, item, icon, key);
  drain();
}

const Source kSources[] = {
    {"menu", [](Gtk::Window& window, const char* item, const char*,
                guint) { find_named<Gtk::MenuItem>(&window, item)->activate(); }},
    {"icon", [](Gtk::Window& window, const char*, const char* icon,
                guint) { press_button(*find_named<Gtk::Widget>(&window, icon), 1); }},
    {"key", [](Gtk::Window& window, const char*, const char*,
               guint key) { send_key(window, key, GDK_CONTROL_MASK); }},
};

TEST_F(OptionsTest, NothingIsCutCopiedOrPastedBeforeAFieldHadTheFocus) {
  // The state right after start-up, before the toolkit reported any focus.
  app_state().focused_field.reset();
  clipboard()->set_text("clip");
  auto* site = w<Gtk::Entry>("SiteNameTxt");
  site->select_region(0, 4);
  const auto texts = all_texts();
  for (const auto& source : kSources) {
    for (const char* command : {"cut", "copy", "paste"}) run_command(source, *main_, command);
    EXPECT_EQ(all_texts(), texts) << source.name;
    EXPECT_EQ(clipboard()->wait_for_text(), "clip") << source.name;
  }
}

TEST_F(OptionsTest, EditCommandsActOnTheRecordedFieldWhereverTheFocusIs) {
  w<Gtk::CheckButton>("LoginAdminMessageChk")->set_active(true);
  // The field, where the focus goes next, and the notebook page that hides
  // the field afterwards.
  struct Case {
    const char* field;
    const char* elsewhere;
    const char* notebook;
    int other_page;
  } cases[] = {
      {"SiteNameTxt", "SrchExcldDirsChk", "UpperNotebook", 1},
      {"LoginAdminMessageTxt", "FontSizeTxt", "LowerNotebook", 0},
  };
  for (const auto& c : cases) {
    for (const auto& source : kSources) {
      SCOPED_TRACE(std::string(c.field) + " from the " + source.name);
      auto* field = w<Gtk::Widget>(c.field);
      set_text(field, "Hello World");
      focus(field);
      Gtk::Widget* elsewhere = w<Gtk::Widget>(c.elsewhere);
      if (auto* combo = dynamic_cast<Gtk::ComboBox*>(elsewhere)) elsewhere = combo->get_entry();
      focus(elsewhere);
      w<Gtk::Notebook>(c.notebook)->set_current_page(c.other_page);
      drain();
      ASSERT_FALSE(field->get_mapped());
      ASSERT_EQ(app_state().focused_field.value_or("<none>"), c.field);

      select(field, 0, 5);
      run_command(source, *main_, "copy");
      EXPECT_EQ(clipboard()->wait_for_text(), "Hello");
      EXPECT_EQ(text_of(field), "Hello World");

      select(field, 5, 11);
      run_command(source, *main_, "cut");
      EXPECT_EQ(clipboard()->wait_for_text(), " World");
      EXPECT_EQ(text_of(field), "Hello");

      clipboard()->set_text("Say ");
      place_cursor(field, 0);
      run_command(source, *main_, "paste");
      EXPECT_TRUE(wait_until([&] { return text_of(field) == "Say Hello"; })) << text_of(field);

      // Pasting over a selection replaces it.
      select(field, 4, 9);
      clipboard()->set_text("Bye");
      run_command(source, *main_, "paste");
      EXPECT_TRUE(wait_until([&] { return text_of(field) == "Say Bye"; })) << text_of(field);
    }
  }
}

// Clicks the tab of page `page` as the display server would: a press and a
// release on the notebook's own input window, in the middle of the tab.
void click_tab(Gtk::Notebook& notebook, int page) {
  Gtk::Widget* tab = notebook.get_tab_label(*notebook.get_nth_page(page));
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(notebook.gobj()));
  GdkWindow* input = nullptr;
  GList* children = gdk_window_get_children(top);
  for (GList* l = children; l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == notebook.gobj()) input = GDK_WINDOW(l->data);
  }
  g_list_free(children);
  ASSERT_NE(input, nullptr);
  int input_x = 0, input_y = 0;
  gdk_window_get_position(input, &input_x, &input_y);
  const Gtk::Allocation at = tab->get_allocation();
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(top));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(input));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = 1;
    event->button.x = at.get_x() + at.get_width() / 2 - input_x;
    event->button.y = at.get_y() + at.get_height() / 2 - input_y;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  drain();
}

TEST_F(OptionsTest, ClickingATabLeavesTheRecordedFieldInCharge) {
  // The field, the notebook whose tab is clicked, the page it starts on and
  // the page clicked.
  struct Case {
    const char* field;
    const char* notebook;
    int from_page;
    int to_page;
  } cases[] = {
      {"SiteNameTxt", "LowerNotebook", 0, 1},
      {"FeedbackUrlDirTxt", "UpperNotebook", 1, 0},
      {"ReferralAdminMessageTxt", "LowerNotebook", 1, 6},
  };
  w<Gtk::CheckButton>("ReferralAdminMessageChk")->set_active(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " then a tab of " + c.notebook);
    auto* notebook = w<Gtk::Notebook>(c.notebook);
    auto* field = w<Gtk::Widget>(c.field);
    set_text(field, "Site");
    focus(field);
    notebook->set_current_page(c.from_page);
    drain();
    ASSERT_TRUE(field->get_mapped());
    const auto texts = all_texts();
    click_tab(*notebook, c.to_page);
    ASSERT_EQ(notebook->get_current_page(), c.to_page);
    EXPECT_EQ(app_state().focused_field.value_or("<none>"), c.field);

    clipboard()->set_text("My ");
    place_cursor(field, 0);
    press_button(*w<Gtk::Widget>("PasteEbox"), 1);
    EXPECT_TRUE(wait_until([&] { return text_of(field) == "My Site"; })) << text_of(field);
    auto expected = texts;
    expected[c.field] = "My Site";
    EXPECT_EQ(all_texts(), expected) << "the paste reaches no other field";
  }
}

TEST_F(OptionsTest, ADoubleClickOnAnIconCountsAsItsTwoPresses) {
  auto* site = w<Gtk::Entry>("SiteNameTxt");
  set_text(site, "");
  focus(site);
  clipboard()->set_text("ab");
  auto* paste = w<Gtk::EventBox>("PasteEbox");
  GdkEvent* event = gdk_event_new(GDK_2BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(paste->get_window()->gobj()));
  event->button.button = 1;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  press_button(*paste, 1);
  press_button(*paste, 1);
  gboolean handled = FALSE;
  g_signal_emit_by_name(paste->gobj(), "button-press-event", event, &handled);
  gdk_event_free(event);
  EXPECT_TRUE(wait_until([&] { return site->get_text() == "abab"; }));
  drain();
  EXPECT_EQ(site->get_text(), "abab");
}

}  // namespace
}  // namespace pq::test

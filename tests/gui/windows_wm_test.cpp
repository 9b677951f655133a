// The small secondary windows under a real window manager: a click on the
// main window must not bury them, and they answer the keys a user expects.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell.hpp"
#include "appearance/appearance.hpp"
#include "compiler/compiler.hpp"
#include "gui_fixture.hpp"
#include "projects/projects.hpp"

// X11's headers come after gtkmm's, and their macros go.
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status

namespace pq::test {
namespace {

// Position in the window manager's stacking order, bottom first; -1 when the
// window is not stacked (not shown).
int stack_position(Gtk::Window& window) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
  GList* stack = gdk_screen_get_window_stack(gdk_screen_get_default());
  int found = -1;
  int i = 0;
  for (GList* l = stack; l; l = l->next, ++i) {
    if (l->data == target) found = i;
  }
  g_list_free_full(stack, g_object_unref);
  return found;
}

bool window_manager_running() {
  const char* name = gdk_x11_screen_get_window_manager_name(gdk_screen_get_default());
  return name && std::string(name) != "unknown";
}

void run_xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  int status = 0;
  Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH, {}, nullptr, nullptr, &status);
  ASSERT_EQ(status, 0) << "xdotool failed";
}

// A real click through the X server at a point of the main window that the
// centred secondary windows do not cover, so the window manager sees it.
void click_main_window_corner(Gtk::Window& main) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(main.gobj())), &x, &y);
  run_xdotool({"mousemove", std::to_string(x + 30), std::to_string(y + 60)});
  run_xdotool({"click", "1"});
  g_usleep(200000);
  drain();
}

class SecondaryWindows : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(wait_until(window_manager_running, 5000)) << "the window manager did not start";
    main_->present();
    // The window manager may still be taking over the display on a loaded
    // machine: give it the same time as its start.
    ASSERT_TRUE(wait_until([this] { return stack_position(*main_) >= 0; }, 5000))
        << "the window manager did not stack the main window";
  }
};

TEST_F(SecondaryWindows, AClickOnTheMainWindowLeavesThemInFront) {
  Gtk::Window* alert = show_alert("Something to read", AlertKind::Standalone);
  handle_save_project(main_);
  handle_load_project(main_, nullptr);
  show_compiled_window(main_);
  Gtk::Window* windows[] = {alert, app_state().save_window, app_state().load_window,
                            app_state().compiled_window};
  ASSERT_TRUE(wait_until([&] {
    return std::all_of(std::begin(windows), std::end(windows),
                       [](Gtk::Window* w) { return stack_position(*w) >= 0; });
  }));

  click_main_window_corner(*main_);
  ASSERT_TRUE(wait_until([&] { return main_->property_is_active(); }))
      << "the click did not reach the main window";
  const int main_at = stack_position(*main_);
  for (Gtk::Window* window : windows) {
    SCOPED_TRACE(window->get_name());
    EXPECT_TRUE(window->get_visible());
    EXPECT_GT(stack_position(*window), main_at);
    EXPECT_EQ(window->get_transient_for(), main_);
    EXPECT_TRUE(window->get_skip_taskbar_hint());
    EXPECT_FALSE(window->get_decorated());
  }
}

// The Manual is read beside the work, not over it: an ordinary window that
// a click on the main window puts behind.
TEST_F(SecondaryWindows, TheManualIsAnOrdinaryWindow) {
  handle_manual(main_);
  Gtk::Window* manual = app_state().help_window;
  ASSERT_NE(manual, nullptr);
  ASSERT_TRUE(wait_until([&] { return stack_position(*manual) > stack_position(*main_); }));
  EXPECT_EQ(manual->get_transient_for(), nullptr);
  EXPECT_TRUE(manual->get_decorated());
  click_main_window_corner(*main_);
  ASSERT_TRUE(wait_until([&] { return main_->property_is_active(); }));
  EXPECT_TRUE(wait_until([&] { return stack_position(*main_) > stack_position(*manual); }));
  EXPECT_TRUE(manual->get_visible());
}

TEST_F(SecondaryWindows, TheyAreCentredOnTheMainWindow) {
  main_->move(40, 40);
  drain();
  ASSERT_TRUE(wait_until([this] {
    int x = 0, y = 0;
    main_->get_position(x, y);
    return x < 100;
  }));
  Gtk::Window* alert = show_alert("Centred", AlertKind::Standalone);
  ASSERT_TRUE(wait_until([&] { return stack_position(*alert) >= 0; }));
  int mx = 0, my = 0, mw = 0, mh = 0, ax = 0, ay = 0, aw = 0, ah = 0;
  main_->get_position(mx, my);
  main_->get_size(mw, mh);
  alert->get_position(ax, ay);
  alert->get_size(aw, ah);
  EXPECT_NEAR(ax + aw / 2, mx + mw / 2, 40);
  EXPECT_NEAR(ay + ah / 2, my + mh / 2, 60);
}

TEST_F(SecondaryWindows, EscapeClosesAnAlertAndCancelsTheDialogs) {
  Gtk::Window* alert = show_alert("Escape me", AlertKind::Standalone);
  drain();
  send_key(*alert, GDK_KEY_Escape, GdkModifierType(0));
  // The alert deletes itself: no window named errwindow is left.
  for (Gtk::Window* window : visible_toplevels()) EXPECT_NE(widget_by_name(window, "errwindow"), window);

  handle_save_project(main_);
  Gtk::Window& save = *app_state().save_window;
  find_named<Gtk::Entry>(&save, "saventry")->set_text("typed");
  send_key(save, GDK_KEY_Escape, GdkModifierType(0));
  EXPECT_FALSE(save.get_visible());
  EXPECT_FALSE(tree_->exists("proj/typed"));

  handle_load_project(main_, nullptr);
  Gtk::Window& load = *app_state().load_window;
  send_key(load, GDK_KEY_Escape, GdkModifierType(0));
  EXPECT_FALSE(load.get_visible());
  EXPECT_EQ(main_->get_title(), "#!/perl -qorver");
}

TEST_F(SecondaryWindows, EnterSavesAndOpens) {
  find_named<Gtk::Entry>(main_, "SiteNameTxt")->set_text("By Enter");
  handle_save_project(main_);
  Gtk::Window& save = *app_state().save_window;
  ASSERT_TRUE(wait_until([&] { return find_named<Gtk::Entry>(&save, "saventry")->has_focus(); }));
  find_named<Gtk::Entry>(&save, "saventry")->set_text("entered");
  send_key(save, GDK_KEY_Return, GdkModifierType(0));
  // A button activated by a key shows itself pressed for a moment first.
  EXPECT_TRUE(wait_until([this] { return tree_->exists("proj/entered"); }));
  EXPECT_FALSE(save.get_visible());
  EXPECT_EQ(main_->get_title(), "#!/perl -qorver - entered");

  find_named<Gtk::Entry>(main_, "SiteNameTxt")->set_text("changed since");
  handle_load_project(main_, nullptr);
  Gtk::Window& load = *app_state().load_window;
  auto* entry = find_named<Gtk::ComboBoxText>(&load, "opncombo")->get_entry();
  ASSERT_TRUE(wait_until([&] { return entry->has_focus(); }));
  EXPECT_EQ(entry->get_text(), "entered");
  send_key(load, GDK_KEY_KP_Enter, GdkModifierType(0));
  EXPECT_TRUE(wait_until([] { return open_question() != nullptr; }));
  EXPECT_TRUE(answer_question("askdiscard"));
  EXPECT_FALSE(load.get_visible());
  EXPECT_EQ(find_named<Gtk::Entry>(main_, "SiteNameTxt")->get_text(), "By Enter");
}

// The alert a dialog raises hands the keyboard back to that dialog when it
// closes: the user's next keys correct the name there, and never land in a
// field of the main window.
TEST_F(SecondaryWindows, ClosingAnAlertReturnsTheKeyboardToItsDialog) {
  auto* site = find_named<Gtk::Entry>(main_, "SiteNameTxt");
  site->set_text("Kept");
  handle_save_project(main_);
  Gtk::Window& save = *app_state().save_window;
  auto* name = find_named<Gtk::Entry>(&save, "saventry");
  handle_load_project(main_, nullptr);
  Gtk::Window& load = *app_state().load_window;
  auto* chosen = find_named<Gtk::ComboBoxText>(&load, "opncombo")->get_entry();

  struct Case {
    Gtk::Window* dialog;
    Gtk::Entry* entry;
    std::string refused;
  };
  for (const Case& c : {Case{&save, name, "a/b"}, Case{&load, chosen, ""}}) {
    SCOPED_TRACE(c.dialog->get_name());
    c.dialog->present();
    ASSERT_TRUE(wait_until([&] { return c.entry->has_focus(); }));
    c.entry->set_text(c.refused);
    send_key(*c.dialog, GDK_KEY_Return, GdkModifierType(0));
    Gtk::Window* alert = nullptr;
    ASSERT_TRUE(wait_until([&] {
      for (Gtk::Window* window : visible_toplevels(main_)) {
        if (window != &save && window != &load && window->property_is_active()) alert = window;
      }
      return alert != nullptr;
    })) << "no alert took the keyboard";
    send_key(*alert, GDK_KEY_Return, GdkModifierType(0));
    ASSERT_TRUE(wait_until([&] { return c.entry->has_focus(); }, 3000)) << "the keyboard went elsewhere";
    c.entry->set_text("");
    run_xdotool({"type", "--delay", "20", "fixed"});
    EXPECT_TRUE(wait_until([&] { return c.entry->get_text() == "fixed"; }));
    EXPECT_EQ(site->get_text(), "Kept");
  }

  // So does the unsaved-changes question, cancelled.
  remember_settings(*main_);
  site->set_text("Changed");
  load.present();
  ASSERT_TRUE(wait_until([&] { return chosen->has_focus(); }));
  find_named<Gtk::Button>(&load, "getdflt")->clicked();
  Gtk::Window* question = nullptr;
  ASSERT_TRUE(wait_until([&] { return (question = open_question()) && question->property_is_active(); }));
  send_key(*question, GDK_KEY_Escape, GdkModifierType(0));
  EXPECT_TRUE(wait_until([&] { return chosen->has_focus(); }, 3000)) << "the keyboard went elsewhere";
  EXPECT_EQ(site->get_text(), "Changed");
}

}  // namespace
}  // namespace pq::test

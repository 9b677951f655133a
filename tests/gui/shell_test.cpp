// SPDX-License-Identifier: MIT
// The name table, alerts and the desktop open action.
#include "gui_fixture.hpp"

#include "app/shell.hpp"

namespace pq::test {
namespace {

class ShellTest : public MainWindowTest {};

TEST_F(ShellTest, LookupFromNestedWidgetsReachesTheWindowTable) {
  auto* site = w<Gtk::Widget>("SiteNameTxt");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(widget_by_name(site, "pqMainWindow"), main_);
  EXPECT_NE(dynamic_cast<TooltipsGroup*>(widget_by_name(main_, "tooltips")), nullptr);
  EXPECT_EQ(widget_by_name(site, "NoSuchWidget"), nullptr);
  EXPECT_EQ(widget_by_name(nullptr, "pqMainWindow"), nullptr);
}

TEST_F(ShellTest, AlertKindsComposeTheirTexts) {
  struct Case {
    std::string text;
    AlertKind kind;
    std::string shown;
  } cases[] = {
      {"-Site Name-", AlertKind::MtField,
       "-Site Name- field empty!\nCompile not executed!\nPlease complete the field and retry."},
      {"ref/defaults.pqref.bak", AlertKind::FileError,
       "Cant open file:\nref/defaults.pqref.bak\nPlease make sure directory\nexists and retry."},
      {"100% done %s %d", AlertKind::Standalone, "100% done %s %d"},
  };
  for (const auto& c : cases) {
    app_state().abort = false;
    Gtk::Window* alert = show_alert(c.text, c.kind);
    drain();
    EXPECT_EQ(alert_text(*alert), c.shown);
    EXPECT_TRUE(app_state().abort);
    auto* close = find_named<Gtk::Button>(alert, "clsbtn");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->has_focus());
    EXPECT_FALSE(alert->get_modal());
    EXPECT_FALSE(alert->get_decorated());
  }
}

TEST_F(ShellTest, TwoAlertsAreTwoWindowsEachClosedByItsOwnButton) {
  Gtk::Window* first = show_alert("one", AlertKind::Standalone);
  Gtk::Window* second = show_alert("two", AlertKind::Standalone);
  drain();
  ASSERT_NE(first, second);
  auto before = visible_toplevels(main_);
  EXPECT_EQ(before.size(), 2u);
  find_named<Gtk::Button>(second, "clsbtn")->clicked();
  drain();
  auto after = visible_toplevels(main_);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], first);
  EXPECT_EQ(alert_text(*first), "one");
}

TEST_F(ShellTest, DesktopOpenTurnsTargetsIntoUris) {
  OpenRecorder recorder;
  const std::string cwd = Glib::get_current_dir();
  open_with_desktop("output");
  open_with_desktop("output\\guestbook\\");
  open_with_desktop("https://example.com/a b");
  open_with_desktop("faq/index.html");
  ASSERT_EQ(recorder.uris.size(), 4u);
  EXPECT_EQ(recorder.uris[0], Glib::filename_to_uri(cwd + "/output"));
  EXPECT_EQ(recorder.uris[1], Glib::filename_to_uri(cwd + "/output/guestbook/"));
  EXPECT_EQ(recorder.uris[2], "https://example.com/a b");
  EXPECT_EQ(recorder.uris[3], Glib::filename_to_uri(cwd + "/faq/index.html"));
  EXPECT_TRUE(visible_toplevels(main_).empty()) << "an open never shows an alert";
}

// The top-level window that the display server shows at the middle of
// `window`, found by putting the pointer there.
Gtk::Window* shown_at_middle_of(Gtk::Window& window) {
  GdkWindow* own = window.get_window()->gobj();
  int x = 0, y = 0;
  gdk_window_get_origin(own, &x, &y);
  GdkDisplay* display = gdk_window_get_display(own);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gdk_device_warp(pointer, gdk_window_get_screen(own), x + gdk_window_get_width(own) / 2,
                  y + gdk_window_get_height(own) / 2);
  gdk_display_sync(display);
  GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
  gpointer owner = nullptr;
  if (under) gdk_window_get_user_data(gdk_window_get_toplevel(under), &owner);
  return owner ? Glib::wrap(GTK_WINDOW(owner)) : nullptr;
}

TEST(ShellStartUp, AnAlertFromLoadingTheDefaultsStaysInFrontOfTheWindowShownAfterIt) {
  init_gtk();
  reset_app_state();
  TempTree tree;
  std::filesystem::remove(tree / "ref/defaults.pqref");
  std::filesystem::remove(tree / "ref/defaults.pqref.bak");
  Gtk::Window* main = start_up();
  drain();
  auto alerts = visible_toplevels(main);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(shown_at_middle_of(*alerts[0]), alerts[0]);
  EXPECT_TRUE(wait_until([&] { return find_named<Gtk::Button>(alerts[0], "clsbtn")->has_focus(); }));
  close_alerts();
  delete main;
  drain();
  reset_app_state();
}

// The icons of _NET_WM_ICON as (width, height) pairs: each icon is its
// width, its height, then width * height pixels.
std::vector<std::pair<long, long>> window_icon_sizes(Gtk::Window& window) {
  GdkAtom type = nullptr;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  std::vector<std::pair<long, long>> sizes;
  if (!gdk_property_get(window.get_window()->gobj(), gdk_atom_intern_static_string("_NET_WM_ICON"),
                        gdk_atom_intern_static_string("CARDINAL"), 0, G_MAXLONG, FALSE, &type, &format,
                        &length, &data))
    return sizes;
  // Format-32 properties arrive as longs.
  const auto* values = reinterpret_cast<const long*>(data);
  const long count = length / static_cast<long>(sizeof(long));
  for (long at = 0; at + 2 <= count;) {
    const long w = values[at], h = values[at + 1];
    if (w <= 0 || h <= 0 || at + 2 + w * h > count) break;
    sizes.emplace_back(w, h);
    at += 2 + w * h;
  }
  g_free(data);
  return sizes;
}

TEST(ShellStartUp, WindowsCarryTheProgramIconFromTheStagedTree) {
  init_gtk();
  set_program_icon({std::filesystem::path(PQ_STAGE_DIR) / "icons"});
  Gtk::Window window;
  window.show();
  drain();
  const auto sizes = window_icon_sizes(window);
  ASSERT_FALSE(sizes.empty()) << "no _NET_WM_ICON on a new window";
  bool has_48 = false;
  for (const auto& [w, h] : sizes) {
    EXPECT_EQ(w, h);
    has_48 = has_48 || w == 48;
  }
  EXPECT_TRUE(has_48) << "the 48 px icon is missing from _NET_WM_ICON";
}

}  // namespace
}  // namespace pq::test

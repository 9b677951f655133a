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

}  // namespace
}  // namespace pq::test

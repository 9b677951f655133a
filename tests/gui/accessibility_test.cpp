// What a screen reader and a keyboard user meet, read from the toolkit's
// own accessible objects: fields and check buttons named by their captions,
// toolbar icons as named buttons that Enter presses, the roles of the small
// windows, real separators, and a focus ring that shows under every skin.
#include "gui_fixture.hpp"

#include <gdk/gdkkeysyms.h>

#include "app/shell.hpp"
#include "appearance/appearance.hpp"
#include "compiler/compiler.hpp"
#include "projects/projects.hpp"

namespace pq::test {
namespace {

std::string accessible_name(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}

AtkRole accessible_role(Gtk::Widget& widget) {
  return atk_object_get_role(gtk_widget_get_accessible(widget.gobj()));
}

bool labelled_by(Gtk::Widget& widget, Gtk::Widget& caption) {
  AtkRelationSet* set = atk_object_ref_relation_set(gtk_widget_get_accessible(widget.gobj()));
  AtkRelation* relation =
      set ? atk_relation_set_get_relation_by_type(set, ATK_RELATION_LABELLED_BY) : nullptr;
  bool found = false;
  if (relation) {
    GPtrArray* targets = atk_relation_get_target(relation);
    for (guint i = 0; i < targets->len; ++i) {
      found = found || g_ptr_array_index(targets, i) == gtk_widget_get_accessible(caption.gobj());
    }
  }
  if (set) g_object_unref(set);
  return found;
}

class AccessibilityTest : public MainWindowTest {};

TEST_F(AccessibilityTest, FieldsAndCheckButtonsAreNamedByTheirCaptions) {
  struct Case {
    const char* control;
    const char* caption;
    const char* name;
  };
  const Case cases[] = {
      {"SiteNameTxt", "SiteNameLabel", "Site Name"},
      {"SiteNameChk", "SiteNameLabel", "Site Name"},
      {"BodyAlignTxt", "BodyAlignLabel", "Alignment"},  // shown as "  Alignment"
      {"FeedbackOpDirTxt", "FeedbackOpDirLabel", "Output Directory"},
      {"ReferralAdminMessageTxt", "ReferralAdminMessageLabel", "Admin Message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    auto* control = w<Gtk::Widget>(c.control);
    EXPECT_EQ(accessible_name(*control), c.name);
    EXPECT_TRUE(labelled_by(*control, *w<Gtk::Widget>(c.caption)));
  }
  // The combo box's entry, which has the keyboard, and its list as well.
  auto* combo = w<Gtk::ComboBoxText>("BodyAlignTxt");
  EXPECT_EQ(accessible_name(*combo->get_entry()), "Alignment");
  EXPECT_STREQ(atk_object_get_name(gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo->gobj()))),
               "Alignment");
  EXPECT_EQ(w<Gtk::Label>("BodyAlignLabel")->get_text(), "  Alignment") << "the caption shows as it was";

  // Every field and check button of the pages has a name of its own.
  int named = 0;
  for (const std::string& name : entered_names(*main_)) {
    Glib::Object* object = widget_by_name(main_, name);
    auto* widget = dynamic_cast<Gtk::Widget*>(object);
    const bool control = dynamic_cast<Gtk::Entry*>(object) || dynamic_cast<Gtk::TextView*>(object) ||
                         dynamic_cast<Gtk::ComboBox*>(object) || dynamic_cast<Gtk::CheckButton*>(object);
    if (!widget || !control) continue;
    ++named;
    EXPECT_FALSE(accessible_name(*widget).empty()) << name;
  }
  EXPECT_GE(named, 47 + 38);
}

TEST_F(AccessibilityTest, ToolbarIconsAreButtonsTheKeyboardPresses) {
  int icons = 0;
  for (const std::string& name : entered_names(*main_)) {
    auto* icon = dynamic_cast<Gtk::EventBox*>(widget_by_name(main_, name));
    if (!icon) continue;
    ++icons;
    SCOPED_TRACE(name);
    EXPECT_TRUE(icon->get_can_focus());
    EXPECT_EQ(accessible_role(*icon), ATK_ROLE_PUSH_BUTTON);
    const std::string tip = icon->get_tooltip_text();
    if (name != "LeftDecoEbox") {
      EXPECT_EQ(accessible_name(*icon), tip);
    }
    EXPECT_FALSE(accessible_name(*icon).empty());
  }
  EXPECT_EQ(icons, 12);

  auto* about = w<Gtk::EventBox>("AboutEbox");
  for (guint key : {GDK_KEY_Return, GDK_KEY_space}) {
    main_->present();
    about->grab_focus();
    ASSERT_TRUE(about->is_focus());
    send_key(*main_, key, GdkModifierType(0));
    ASSERT_NE(app_state().about_window, nullptr);
    EXPECT_TRUE(app_state().about_window->get_visible());
    app_state().about_window->hide();
  }
}

TEST_F(AccessibilityTest, SmallWindowsAreAlertsOrDialogs) {
  Gtk::Window* alert = show_alert("Read me out", AlertKind::Standalone);
  EXPECT_EQ(accessible_role(*alert), ATK_ROLE_ALERT);
  show_compiled_window(main_);
  EXPECT_EQ(accessible_role(*app_state().compiled_window), ATK_ROLE_ALERT);
  EXPECT_EQ(accessible_name(*app_state().compiled_window), "Compiled!");
  remember_settings(*main_);
  w<Gtk::Entry>("SiteNameTxt")->set_text("changed");
  ask_before_losing_changes(*main_, [] {});
  ASSERT_NE(open_question(), nullptr);
  EXPECT_EQ(accessible_role(*open_question()), ATK_ROLE_ALERT);
  answer_question("askcancel");
  handle_save_project(main_);
  handle_load_project(main_, nullptr);
  handle_about(main_);
  for (Gtk::Window* dialog : {app_state().save_window, app_state().load_window, app_state().about_window}) {
    EXPECT_EQ(accessible_role(*dialog), ATK_ROLE_DIALOG) << dialog->get_title();
    EXPECT_FALSE(accessible_name(*dialog).empty());
  }
  // The Manual is a window of its own, not something to answer.
  handle_manual(main_);
  EXPECT_EQ(accessible_role(*app_state().help_window), ATK_ROLE_FRAME);
}

TEST_F(AccessibilityTest, MenuSeparatorsAreSeparators) {
  int separators = 0;
  for (const char* name :
       {"separator1", "oopseparator", "separator2", "separator3", "separator4", "separator5"}) {
    auto* item = w<Gtk::Widget>(name);
    EXPECT_NE(dynamic_cast<Gtk::SeparatorMenuItem*>(item), nullptr) << name;
    EXPECT_EQ(accessible_role(*item), ATK_ROLE_SEPARATOR) << name;
    ++separators;
  }
  EXPECT_EQ(separators, 6);
}

// A solid ring two pixels wide in the control's own text colour, under the
// theme and under every skin.
TEST_F(AccessibilityTest, TheFocusRingIsSolidAndWideUnderEverySkin) {
  auto outline = [](Gtk::Widget& widget) {
    GtkStyleContext* context = widget.get_style_context()->gobj();
    int width = 0;
    GtkBorderStyle style = GTK_BORDER_STYLE_NONE;
    GdkRGBA* ring = nullptr;
    GdkRGBA* text = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context), "outline-width", &width,
                          "outline-style", &style, "outline-color", &ring, "color", &text, nullptr);
    const bool same = ring && text && gdk_rgba_equal(ring, text);
    if (ring) gdk_rgba_free(ring);
    if (text) gdk_rgba_free(text);
    return std::tuple{width, style, same};
  };
  for (const char* selector : {"", "1", "22", "333", "4444"}) {
    if (*selector) handle_skin(main_, selector);
    drain();
    for (const char* name : {"PreviewStyleBtn", "BgColorChk", "AboutEbox", "FeedbackOpDirBrowseBtn"}) {
      auto [width, style, same] = outline(*w<Gtk::Widget>(name));
      EXPECT_GE(width, 2) << selector << " " << name;
      EXPECT_EQ(style, GTK_BORDER_STYLE_SOLID) << selector << " " << name;
      EXPECT_TRUE(same) << selector << " " << name;
    }
  }
}

}  // namespace
}  // namespace pq::test

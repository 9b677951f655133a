// Skins read back from the style contexts of the main window's own widgets:
// each skin's colour for every kind of widget and state, the way skins
// accumulate, the custom skin file, and the muted look of locked fields.
#include "gui_fixture.hpp"

#include <gdk/gdkkeysyms.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "appearance/appearance.hpp"

namespace pq::test {
namespace {

struct Rgb {
  double r, g, b;
};

enum State { N, P, A, I };
enum Role { Fg, Bg, Base, Text };

// One style of a skin: the colours it sets, by role and state.
using Style = std::map<std::pair<Role, State>, Rgb>;

// The kinds of widget a skin binds, named after what they are here.
enum Kind {
  Window,
  MenuBar,
  EventBox,
  Label,
  AccelLabel,
  Menu,
  MenuItem,
  CheckButton,
  Button,
  Notebook,
  Scrolled,
  Scrollbar,
  Frame,
  Arrow,
  Entry,
  TextBox,
  OptionMenu,
  Tooltip,
};

struct Skin {
  const char* name;
  std::string selector;
  std::map<Kind, Style> bound;  // each kind with the style its skin binds last
};

constexpr Rgb kWhite{1, 1, 1}, kBlack{0, 0, 0}, kPale{1, 1, 0.6};

Style entry_style() { return {{{Base, N}, kWhite}, {{Text, N}, kBlack}, {{Fg, N}, kBlack}}; }
Style tooltip_style() { return {{{Fg, N}, kBlack}, {{Bg, N}, kWhite}}; }

// Night and Blood share their style names and roles.
Skin night_or_blood(bool blood) {
  auto pick = [blood](Rgb night, Rgb b) { return blood ? b : night; };
  const Style window{{{Fg, N}, kWhite}, {{Bg, N}, pick({0, 0, 0}, {0.4, 0, 0})}};
  const Style notebook{{{Fg, N}, kWhite},
                       {{Bg, N}, pick({0.3, 0.2, 0.5}, {0.5, 0.1, 0.2})},
                       {{Bg, A}, pick({0.3, 0.3, 0.7}, {0.4, 0.0, 0.2})}};
  const Style scrollbar{{{Bg, N}, pick({0.3, 0.2, 0.5}, {0.5, 0.1, 0.1})},
                        {{Bg, P}, pick({0.3, 0.3, 0.7}, kPale)},
                        {{Bg, A}, kPale}};
  const Style menu{{{Bg, N}, pick({0.3, 0.3, 0.7}, {0.4, 0, 0})},
                   {{Fg, N}, pick(kPale, kWhite)},
                   {{Bg, P}, pick(kPale, {0.5, 0.1, 0.1})},
                   {{Fg, P}, pick({0.3, 0.3, 0.7}, kWhite)}};
  const Style accel{{{Fg, N}, kWhite}, {{Fg, P}, pick({0.3, 0.3, 0.7}, kWhite)}};
  const Style button{{{Fg, P}, pick(kPale, {0.5, 0.1, 0.1})},       {{Bg, P}, pick({0.3, 0.3, 0.7}, kPale)},
                     {{Bg, A}, pick({0.3, 0.3, 0.7}, kPale)},       {{Fg, A}, pick(kPale, {0.5, 0.1, 0.1})},
                     {{Bg, N}, pick(kPale, {0.5, 0.1, 0.1})},       {{Fg, N}, pick({0.3, 0.3, 0.7}, kWhite)},
                     {{Bg, I}, pick({0.3, 0.3, 0.7}, {0.4, 0, 0})}, {{Fg, I}, {0.3, 0.3, 0.3}}};
  const Style toggle{{{Bg, A}, kPale}, {{Bg, N}, pick({0.3, 0.3, 0.7}, {0.4, 0, 0})}, {{Bg, P}, kPale}};
  const Style arrow{{{Bg, N}, kPale}};
  const Style frame{{{Fg, N}, kWhite}};
  return {blood ? "Blood" : "Night",
          blood ? "4444" : "1",
          {{Window, window},
           {MenuBar, blood ? notebook : window},
           {EventBox, blood ? notebook : window},
           {Label, window},
           {AccelLabel, accel},
           {Menu, menu},
           {MenuItem, menu},
           {CheckButton, toggle},
           {Button, button},
           {Notebook, notebook},
           {Scrolled, notebook},
           {Scrollbar, scrollbar},
           {Frame, frame},
           {Arrow, arrow},
           {Entry, entry_style()},
           {TextBox, entry_style()},
           {OptionMenu, menu},
           {Tooltip, tooltip_style()}}};
}

// Light and Sky share theirs.
Skin light_or_sky(bool sky) {
  auto pick = [sky](Rgb light, Rgb s) { return sky ? s : light; };
  const Rgb ink = pick(kBlack, {0.1, 0.1, 0.4});
  const Rgb grey_or_light_blue = pick({0.9, 0.9, 0.9}, {0.6, 0.8, 1.0});
  const Rgb white_or_mid_blue = pick(kWhite, {0.4, 0.5, 1.0});
  const Style window{{{Fg, N}, ink}, {{Bg, N}, white_or_mid_blue}};
  const Style notebook{{{Fg, N}, ink}, {{Bg, N}, grey_or_light_blue}, {{Bg, A}, white_or_mid_blue}};
  const Style scrollbar{
      {{Bg, N}, grey_or_light_blue}, {{Bg, P}, white_or_mid_blue}, {{Bg, A}, white_or_mid_blue}};
  const Style button{{{Fg, P}, ink},
                     {{Bg, P}, white_or_mid_blue},
                     {{Bg, A}, white_or_mid_blue},
                     {{Fg, A}, ink},
                     {{Fg, N}, ink},
                     {{Bg, N}, grey_or_light_blue},
                     {{Fg, I}, pick({0.2, 0.2, 0.2}, {0.1, 0.1, 0.4})},
                     {{Bg, I}, pick(kWhite, {0.6, 0.8, 1.0})}};
  const Style menu{{{Fg, P}, ink},
                   {{Bg, P}, grey_or_light_blue},
                   {{Fg, N}, ink},
                   {{Bg, N}, pick(kWhite, {0.6, 0.8, 1.0})}};
  const Style toggle{{{Bg, A}, white_or_mid_blue},
                     {{Bg, N}, grey_or_light_blue},
                     {{Bg, P}, white_or_mid_blue},
                     {{Bg, I}, grey_or_light_blue}};
  const Style frame{{{Fg, N}, ink}};
  const Style accel{{{Fg, N}, ink}, {{Fg, P}, pick(kBlack, {0.4, 0.5, 1.0})}};
  return {sky ? "Sky" : "Light",
          sky ? "333" : "22",
          {{Window, window},
           {MenuBar, notebook},
           {EventBox, notebook},
           {Label, window},
           {AccelLabel, accel},
           {Menu, window},
           {MenuItem, menu},
           {CheckButton, toggle},
           {Button, button},
           {Notebook, notebook},
           {Scrolled, notebook},
           {Scrollbar, scrollbar},
           {Frame, frame},
           {Arrow, notebook},
           {Entry, entry_style()},
           {TextBox, entry_style()},
           {OptionMenu, button},
           {Tooltip, tooltip_style()}}};
}

struct Node {
  const char* name;
  const char* css_class = nullptr;
  GtkStateFlags state = GTK_STATE_FLAG_NORMAL;
};

GdkRGBA read(GtkStyleContext* context, const char* property) {
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &colour, nullptr);
  GdkRGBA out = colour ? *colour : GdkRGBA{-1, -1, -1, -1};
  if (colour) gdk_rgba_free(colour);
  return out;
}

// The colour of a CSS node below `widget` that is no widget of its own (a
// tab, a trough, the text area of a text box): a style context for the
// widget's path with the nodes appended.
GdkRGBA read_below(Gtk::Widget& widget, std::initializer_list<Node> nodes, const char* property) {
  GtkWidgetPath* path = gtk_widget_path_copy(gtk_style_context_get_path(widget.get_style_context()->gobj()));
  GtkStateFlags last = GTK_STATE_FLAG_NORMAL;
  for (const Node& node : nodes) {
    const gint at = gtk_widget_path_append_type(path, GTK_TYPE_WIDGET);
    gtk_widget_path_iter_set_object_name(path, at, node.name);
    if (node.css_class) gtk_widget_path_iter_add_class(path, at, node.css_class);
    gtk_widget_path_iter_set_state(path, at, node.state);
    last = node.state;
  }
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_screen(context, gdk_screen_get_default());
  gtk_style_context_set_path(context, path);
  gtk_style_context_set_state(context, last);
  GdkRGBA colour = read(context, property);
  g_object_unref(context);
  gtk_widget_path_free(path);
  return colour;
}

// A tooltip window is built only when a tip shows: its path stands alone.
GdkRGBA read_tooltip(const char* property, bool label) {
  GtkWidgetPath* path = gtk_widget_path_new();
  gint at = gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
  gtk_widget_path_iter_set_object_name(path, at, "tooltip");
  gtk_widget_path_iter_add_class(path, at, "background");
  if (label) {
    at = gtk_widget_path_append_type(path, GTK_TYPE_BOX);
    gtk_widget_path_iter_set_object_name(path, at, "box");
    at = gtk_widget_path_append_type(path, GTK_TYPE_LABEL);
    gtk_widget_path_iter_set_object_name(path, at, "label");
  }
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_screen(context, gdk_screen_get_default());
  gtk_style_context_set_path(context, path);
  GdkRGBA colour = read(context, property);
  g_object_unref(context);
  gtk_widget_path_free(path);
  return colour;
}

bool same(const GdkRGBA& got, const Rgb& want) {
  constexpr double kTolerance = 1.5 / 255;
  return std::abs(got.red - want.r) < kTolerance && std::abs(got.green - want.g) < kTolerance &&
         std::abs(got.blue - want.b) < kTolerance;
}

std::string text_of(const GdkRGBA& c) {
  return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

const char* property_of(Role role) { return role == Fg || role == Text ? "color" : "background-color"; }

GtkStateFlags flags_of(State state) {
  switch (state) {
    case P:
      return GTK_STATE_FLAG_PRELIGHT;
    case A:
      return GTK_STATE_FLAG_ACTIVE;
    case I:
      return GTK_STATE_FLAG_INSENSITIVE;
    default:
      return GTK_STATE_FLAG_NORMAL;
  }
}

// Puts a widget into a state for as long as it lives.
class InState {
 public:
  InState(Gtk::Widget& widget, GtkStateFlags flags) : widget_(widget), flags_(flags) {
    if (flags_) gtk_widget_set_state_flags(widget_.gobj(), flags_, FALSE);
  }
  ~InState() {
    if (flags_) gtk_widget_unset_state_flags(widget_.gobj(), flags_);
  }

 private:
  Gtk::Widget& widget_;
  GtkStateFlags flags_;
};

class SkinsTest : public MainWindowTest {
 protected:
  // What the widget of `kind` shows for `role` in `state`; nothing for the
  // pairs a kind does not draw (a label's background, a window's hover).
  std::optional<GdkRGBA> shown(Kind kind, Role role, State state) {
    const GtkStateFlags flags = flags_of(state);
    auto own = [&](const char* name) -> std::optional<GdkRGBA> {
      auto* widget = w<Gtk::Widget>(name);
      InState in(*widget, flags);
      return read(widget->get_style_context()->gobj(), property_of(role));
    };
    switch (kind) {
      case Window:
        return state == N && (role == Fg || role == Bg) ? own("pqMainWindow") : std::nullopt;
      case MenuBar:
        return state == N ? own("MainMenu") : std::nullopt;
      case EventBox:
        return state == N && role == Bg ? own("LeftDecoEbox") : std::nullopt;
      case Label:
        return state == N && role == Fg ? own("SiteNameLabel") : std::nullopt;
      case AccelLabel: {
        if (role != Fg || (state != N && state != P)) return std::nullopt;
        auto* item = w<Gtk::MenuItem>("NewProjectMenu");
        InState in(*item, flags);
        return read(item->get_child()->get_style_context()->gobj(), "color");
      }
      case Menu:
        return state == N && role == Bg ? own("ProjectMenu_menu") : std::nullopt;
      case MenuItem:
        // An item draws its own background only while selected.
        if (state == N && role == Bg) return std::nullopt;
        return state == N || state == P ? own("NewProjectMenu") : std::nullopt;
      case CheckButton:
        if (role != Bg) return std::nullopt;
        // Switched on is the check button's ACTIVE.
        return state == A ? checked_check_button() : own("BgColorChk");
      case Button: {
        auto* button = w<Gtk::Button>("PreviewStyleBtn");
        InState in(*button, flags);
        // A button's caption is the label inside it.
        Gtk::Widget* target = role == Fg ? button->get_child() : button;
        return read(target->get_style_context()->gobj(), property_of(role));
      }
      case Notebook: {
        auto* notebook = w<Gtk::Notebook>("UpperNotebook");
        if (role == Fg) return state == N ? own("UpperNotebook") : std::nullopt;
        if (state == N) {
          EXPECT_TRUE(same_colour(
              read_below(*notebook, {{"stack"}}, "background-color"),
              read_below(*notebook, {{"header"}, {"tabs"}, {"tab", nullptr, GTK_STATE_FLAG_CHECKED}},
                         "background-color")))
              << "the page shown and its tab differ";
          return read_below(*notebook, {{"stack"}}, "background-color");
        }
        // The tabs of the pages not shown.
        if (state == A) return read_below(*notebook, {{"header"}, {"tabs"}, {"tab"}}, "background-color");
        return std::nullopt;
      }
      case Scrolled:
        return state == N && role == Bg ? own("CSHWindow") : std::nullopt;
      case Scrollbar: {
        if (role != Bg) return std::nullopt;
        Gtk::Scrollbar* bar = w<Gtk::ScrolledWindow>("CSHWindow")->get_vscrollbar();
        // The slider is the scrollbar's NORMAL and PRELIGHT, its trough the ACTIVE.
        if (state == A) return read_below(*bar, {{"contents"}, {"trough"}}, "background-color");
        if (state == N) return read_below(*bar, {{"contents"}, {"trough"}, {"slider"}}, "background-color");
        if (state == P)
          return read_below(*bar, {{"contents"}, {"trough"}, {"slider", nullptr, GTK_STATE_FLAG_PRELIGHT}},
                            "background-color");
        return std::nullopt;
      }
      case Frame:
        return state == N && role == Fg ? own("CompilationSettingsFrame1") : std::nullopt;
      case Arrow:
        return state == N && (role == Bg || role == Fg) ? own("FeedbackQorvePerlArrow") : std::nullopt;
      case Entry:
        if (state != N || role == Fg) return std::nullopt;
        return own("SiteNameTxt");
      case TextBox: {
        if (state != N || role == Fg) return std::nullopt;
        return read_below(*w<Gtk::Widget>("CSHTxt"), {{"text"}}, property_of(role));
      }
      case OptionMenu: {
        auto* combo = w<Gtk::Widget>("TableBorderTxt");
        if (state != N) return std::nullopt;
        return read_below(*combo, {{"box", "linked"}, {"button"}}, property_of(role));
      }
      case Tooltip:
        return state == N ? std::optional(read_tooltip(property_of(role), role == Fg)) : std::nullopt;
    }
    return std::nullopt;
  }

  GdkRGBA checked_check_button() {
    auto* check = w<Gtk::Widget>("BgColorChk");
    InState in(*check, GTK_STATE_FLAG_CHECKED);
    return read(check->get_style_context()->gobj(), "background-color");
  }

  static bool same_colour(const GdkRGBA& a, const GdkRGBA& b) { return gdk_rgba_equal(&a, &b); }

  void choose(const std::string& selector) {
    handle_skin(main_, selector);
    drain();
  }

  // Every colour the skin's styles set for a kind that draws it.
  void expect_skin(const Skin& skin) {
    int checked = 0;
    for (const auto& [kind, style] : skin.bound) {
      for (const auto& [role_state, want] : style) {
        const auto [role, state] = role_state;
        std::optional<GdkRGBA> got = shown(kind, role, state);
        if (!got) continue;
        ++checked;
        EXPECT_TRUE(same(*got, want)) << skin.name << ": kind " << kind << ", role " << role << ", state "
                                      << state << ": got " << text_of(*got);
      }
    }
    EXPECT_GE(checked, 40) << skin.name;
  }
};

TEST_F(SkinsTest, EachSkinShowsItsColoursOnEveryKindOfWidget) {
  const Skin skins[] = {night_or_blood(false), light_or_sky(false), light_or_sky(true), night_or_blood(true)};
  int number = 0;
  for (const Skin& skin : skins) {
    ++number;
    choose(skin.selector);
    EXPECT_EQ(app_state().skin, number);
    expect_skin(skin);
  }
  // Once more in another order: what counts is the skin chosen last.
  choose("22");
  choose("1");
  expect_skin(skins[0]);
}

// A window built after a skin was chosen takes it; one already built, shown
// or hidden, follows the next choice at once.
TEST_F(SkinsTest, TheSecondaryWindowsFollowTheSkin) {
  choose("4444");
  handle_manual(main_);
  w<Gtk::CheckButton>("FeedbackOpDirChk")->set_active(true);
  w<Gtk::Button>("FeedbackOpDirBrowseBtn")->clicked();
  drain();
  auto& st = app_state();
  ASSERT_NE(st.help_window, nullptr);
  ASSERT_NE(st.browse_window, nullptr);
  auto bg = [](Gtk::Widget& widget) { return read(widget.get_style_context()->gobj(), "background-color"); };
  auto* manual_text = find_named<Gtk::Widget>(st.help_window, "pqHlpText");
  EXPECT_TRUE(same(bg(*st.help_window), {0.4, 0, 0}));
  EXPECT_TRUE(same(bg(*st.browse_window), {0.4, 0, 0}));
  EXPECT_TRUE(same(read_below(*manual_text, {{"text"}}, "color"), kBlack));
  st.help_window->hide();
  choose("333");
  EXPECT_TRUE(same(bg(*st.help_window), {0.4, 0.5, 1.0}));
  EXPECT_TRUE(same(bg(*st.browse_window), {0.4, 0.5, 1.0}));
}

TEST_F(SkinsTest, ALaterSkinKeepsTheColoursItDoesNotSet) {
  auto* check = w<Gtk::Widget>("BgColorChk");
  check->set_sensitive(false);
  choose("22");
  const GdkRGBA light_disabled = read(check->get_style_context()->gobj(), "background-color");
  EXPECT_TRUE(same(light_disabled, {0.9, 0.9, 0.9})) << text_of(light_disabled);
  choose("1");
  // Night sets no colour for disabled check buttons.
  EXPECT_TRUE(same(read(check->get_style_context()->gobj(), "background-color"), {0.9, 0.9, 0.9}));
  check->set_sensitive(true);
  EXPECT_TRUE(same(read(check->get_style_context()->gobj(), "background-color"), {0.3, 0.3, 0.7}));
}

TEST_F(SkinsTest, SelectorsOfNoSkinChangeNothing) {
  choose("333");
  for (const char* selector : {"", "666666", "7777777"}) {
    choose(selector);
    EXPECT_EQ(app_state().skin, 3);
    EXPECT_TRUE(same(*shown(Window, Bg, N), {0.4, 0.5, 1.0}));
  }
  // Only the length counts.
  choose("xx");
  EXPECT_EQ(app_state().skin, 2);
}

TEST_F(SkinsTest, TheCustomFileIsAnOverlayReadEachTime) {
  choose("4444");
  tree_->write("skins/custom_skin.pqskin", "label { color: rgb(0%, 50%, 0%); }\n");
  send_key(*main_, GDK_KEY_5, GDK_MOD1_MASK);
  EXPECT_EQ(app_state().skin, 5);
  EXPECT_TRUE(same(*shown(Label, Fg, N), {0, 0.5, 0}));
  EXPECT_TRUE(same(*shown(Window, Bg, N), {0.4, 0, 0})) << "Blood's window stays";

  // Edited between two choices: the second choice reads it again. A rule
  // the parser cannot read is dropped quietly; the rest applies.
  tree_->write("skins/custom_skin.pqskin", "label { color: rgb(0%, 0%, 50%); }\nwindow { colour: ???; }\n");
  send_key(*main_, GDK_KEY_5, GDK_MOD1_MASK);
  EXPECT_TRUE(same(*shown(Label, Fg, N), {0, 0, 0.5}));
  EXPECT_TRUE(visible_toplevels(main_).empty()) << "nothing is reported";
}

TEST_F(SkinsTest, AnUnreadableCustomFileChangesNothing) {
  choose("333");
  const GdkRGBA label_before = *shown(Label, Fg, N);
  std::filesystem::remove(*tree_ / "skins/custom_skin.pqskin");
  choose("55555");
  EXPECT_EQ(app_state().skin, 5);
  EXPECT_TRUE(same_colour(*shown(Label, Fg, N), label_before));
  // A folder in the file's place cannot be read either.
  std::filesystem::create_directory(*tree_ / "skins/custom_skin.pqskin");
  choose("55555");
  EXPECT_TRUE(same_colour(*shown(Label, Fg, N), label_before));
  EXPECT_TRUE(same(*shown(Window, Bg, N), {0.4, 0.5, 1.0}));
  // Nothing the parser can read: bytes that are no text at all.
  std::filesystem::remove(*tree_ / "skins/custom_skin.pqskin");
  tree_->write("skins/custom_skin.pqskin", std::string("\xff\xfe\0\x01{{{label", 10));
  choose("55555");
  EXPECT_TRUE(same_colour(*shown(Label, Fg, N), label_before));
  EXPECT_TRUE(visible_toplevels(main_).empty());
}

TEST_F(SkinsTest, TheShippedCustomSkinsParse) {
  // Each file in skins/ applies without one parsing error.
  for (const auto& entry : std::filesystem::directory_iterator(*tree_ / "skins")) {
    auto provider = Gtk::CssProvider::create();
    int errors = 0;
    provider->signal_parsing_error().connect(
        [&errors](const Glib::RefPtr<const Gtk::CssSection>&, const Glib::Error&) { ++errors; });
    const std::string text = Glib::file_get_contents(entry.path().string());
    gtk_css_provider_load_from_data(provider->gobj(), text.data(), static_cast<gssize>(text.size()), nullptr);
    EXPECT_EQ(errors, 0) << entry.path();
  }
  EXPECT_TRUE(tree_->exists("skins/custom_skin.pqskin"));
  EXPECT_EQ(tree_->read("skins/custom_skin.pqskin"), tree_->read("skins/custom_skin.pqskin.bak"));
}

// The shipped custom skin over any built-in one, as its own worked example
// goes: the small windows' text takes the custom text colour with their
// custom background, never the earlier skin's white on sand, while the
// menu bar, which the file leaves alone, keeps the earlier skin's text.
TEST_F(SkinsTest, TheShippedCustomSkinKeepsTheSmallWindowsReadable) {
  const Rgb sand_text{0x3b / 255.0, 0x2a / 255.0, 0x14 / 255.0};
  auto* menu_title = dynamic_cast<Gtk::Label*>(w<Gtk::MenuItem>("ProjectMenu")->get_child());
  ASSERT_NE(menu_title, nullptr);
  for (const char* before : {"1", "22", "333", "4444"}) {
    choose(before);
    const GdkRGBA menu_text = read(menu_title->get_style_context()->gobj(), "color");
    choose("55555");
    EXPECT_TRUE(same_colour(read(menu_title->get_style_context()->gobj(), "color"), menu_text))
        << before << " then Custom: the menu bar keeps the earlier skin's text";
    handle_about(main_);
    drain();
    Gtk::Window* about = app_state().about_window;
    ASSERT_NE(about, nullptr);
    std::vector<Gtk::Label*> labels;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) labels.push_back(label);
      if (auto* box = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : box->get_children()) walk(*child);
    };
    walk(*about);
    ASSERT_FALSE(labels.empty());
    for (Gtk::Label* label : labels) {
      if (label->get_ancestor(GTK_TYPE_BUTTON) != nullptr) continue;
      const GdkRGBA fg = read(label->get_style_context()->gobj(), "color");
      EXPECT_TRUE(same(fg, sand_text))
          << before << " then Custom: \"" << label->get_text() << "\" is " << text_of(fg);
    }
    about->hide();
  }
}

// Each shipped skin, chosen as the custom one, still shows a locked field
// apart from an open one.
TEST_F(SkinsTest, TheShippedSkinsKeepLockedFieldsApart) {
  auto bg = [this](const char* name) {
    return read(w<Gtk::Widget>(name)->get_style_context()->gobj(), "background-color");
  };
  std::map<std::string, std::string> shipped;
  for (const auto& entry : std::filesystem::directory_iterator(*tree_ / "skins")) {
    if (entry.path().extension() == ".pqskin")
      shipped[entry.path().filename().string()] = Glib::file_get_contents(entry.path().string());
  }
  EXPECT_GE(shipped.size(), 4u);
  choose("1");
  for (const auto& [name, text] : shipped) {
    tree_->write("skins/custom_skin.pqskin", text);
    choose("55555");
    EXPECT_FALSE(same_colour(bg("BgColorTxt"), bg("SiteNameTxt"))) << name;
  }
}

TEST_F(SkinsTest, LockedFieldsLookLockedUnderEverySkin) {
  auto* field = w<Gtk::Entry>("BgColorTxt");
  auto* chk = w<Gtk::CheckButton>("BgColorChk");
  auto* message = w<Gtk::TextView>("ReferralAdminMessageTxt");
  for (const char* selector : {"1", "22", "333", "4444"}) {
    choose(selector);
    chk->set_active(true);
    drain();
    EXPECT_TRUE(same(read(field->get_style_context()->gobj(), "background-color"), kWhite)) << selector;
    chk->set_active(false);
    drain();
    EXPECT_FALSE(field->get_editable()) << "the lock itself is the check button's";
    const GdkRGBA bg = read(field->get_style_context()->gobj(), "background-color");
    const GdkRGBA fg = read(field->get_style_context()->gobj(), "color");
    EXPECT_FALSE(same(bg, kWhite)) << selector;
    EXPECT_FALSE(same(fg, kBlack)) << selector;
    EXPECT_TRUE(same_colour(read_below(*message, {{"text"}}, "background-color"), bg)) << selector;
  }
}

// The locked look sits below the skins: a custom file that colours entries
// colours the locked ones too, while every built-in skin keeps them muted.
TEST_F(SkinsTest, ACustomEntryColourWinsOverTheLockedLook) {
  auto* field = w<Gtk::Entry>("BgColorTxt");
  ASSERT_FALSE(field->get_editable());
  choose("1");
  EXPECT_FALSE(same(read(field->get_style_context()->gobj(), "background-color"), kWhite));
  tree_->write("skins/custom_skin.pqskin", "entry { background-color: rgb(100%, 100%, 0%); }\n");
  choose("55555");
  EXPECT_TRUE(same(read(field->get_style_context()->gobj(), "background-color"), {1, 1, 0}));
  EXPECT_TRUE(
      same(read(w<Gtk::Widget>("SiteNameTxt")->get_style_context()->gobj(), "background-color"), {1, 1, 0}));
}

// A rule by widget name outranks the rules by kind of any skin chosen after
// it; among rules by name, the later one wins.
TEST_F(SkinsTest, ARuleByNameOutranksLaterSkins) {
  handle_manual(main_);
  auto* title = find_named<Gtk::Widget>(app_state().help_window, "pqHlpLabel1");
  ASSERT_NE(title, nullptr);
  auto colour = [&] { return read(title->get_style_context()->gobj(), "color"); };
  tree_->write("skins/custom_skin.pqskin",
               "#pqHlpLabel1 { color: rgb(100%, 0%, 0%); }\nlabel, #SiteNameLabel "
               "{ color: rgb(0%, 100%, 0%); }\n");
  choose("55555");
  EXPECT_TRUE(same(colour(), {1, 0, 0})) << text_of(colour());
  for (const char* later : {"1", "22", "333", "4444"}) {
    choose(later);
    EXPECT_TRUE(same(colour(), {1, 0, 0})) << later << ": " << text_of(colour());
    // The kind half of a mixed list yields to the later skin, the name half
    // does not.
    EXPECT_FALSE(same(read(w<Gtk::Widget>("CompilationSettingsLabel")->get_style_context()->gobj(), "color"),
                      {0, 1, 0}))
        << later;
  }
  EXPECT_TRUE(same(read(w<Gtk::Widget>("SiteNameLabel")->get_style_context()->gobj(), "color"), {0, 1, 0}));
  tree_->write("skins/custom_skin.pqskin", "#pqHlpLabel1 { color: rgb(0%, 0%, 100%); }\n");
  choose("55555");
  EXPECT_TRUE(same(colour(), {0, 0, 1}));
}

}  // namespace
}  // namespace pq::test

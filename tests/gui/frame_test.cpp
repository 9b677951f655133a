// SPDX-License-Identifier: MIT
// The main window's frame: layout, menus, accelerators and toolbar icons.
#include "gui_fixture.hpp"

#include <gdk/gdkkeysyms.h>

#include "app/shell.hpp"

namespace pq::test {
namespace {

constexpr auto kAlt = GDK_MOD1_MASK;
constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kNoMods = GdkModifierType(0);

class FrameTest : public MainWindowTest {
 protected:
  TooltipsGroup& tips() { return *find_named<TooltipsGroup>(main_, "tooltips"); }
  GtkAccelGroup* accel_group() {
    GSList* groups = gtk_accel_groups_from_object(G_OBJECT(main_->gobj()));
    return groups ? GTK_ACCEL_GROUP(groups->data) : nullptr;
  }
  std::vector<std::string> child_names(const std::string& container) {
    std::vector<std::string> names;
    for (Gtk::Widget* child : w<Gtk::Container>(container)->get_children())
      names.push_back(child->get_name());
    return names;
  }
  void close_menus() {
    w<Gtk::MenuBar>("MainMenu")->deactivate();
    drain();
  }
};

// Each menu row as the user sees it. `parent` is the item whose menu holds
// the row; `key` 0 marks a separator.
struct MenuRow {
  const char* parent;
  const char* name;
  const char* label;
  const char* tip;
  guint key;
  GdkModifierType mods;
  bool shown;
};

const char* const kDefaultsTip =
    "Refers to the settings loaded on startup or when you press the 'New Project' button.";

const MenuRow kMenu[] = {
    {"MainMenu", "ProjectMenu", "Project", "Project Options", GDK_KEY_p, kAlt, false},
    {"ProjectMenu", "NewProjectMenu", "New Project", "Start Fresh Project", GDK_KEY_n, kAlt, true},
    {"ProjectMenu", "open_project1", "Load Project", "Open Existing Project", GDK_KEY_l, kAlt, true},
    {"ProjectMenu", "save_project1", "Save Project", "Save Current Project", GDK_KEY_s, kAlt, true},
    {"ProjectMenu", "separator1", "", "", 0, kNoMods, false},
    {"ProjectMenu", "compile_project1", "Compile", "Compile Current", GDK_KEY_c, kAlt, true},
    {"ProjectMenu", "compile_project2", "Compile Project", "Compile All", GDK_KEY_g, kAlt, true},
    {"ProjectMenu", "oopseparator", "", "", 0, kNoMods, false},
    {"ProjectMenu", "open_output_dir", "Open OP Dir", "Open Output Folder", GDK_KEY_f, kAlt, true},
    {"ProjectMenu", "separator2", "", "", 0, kNoMods, false},
    {"ProjectMenu", "exit1", "Exit", "...Stage Left", GDK_KEY_x, kAlt, true},
    {"MainMenu", "edit1", "Edit", "", GDK_KEY_e, kAlt, true},
    {"edit1", "cut1", "Cut", "Cut Selected", GDK_KEY_x, kCtrl, true},
    {"edit1", "copy1", "Copy", "Copy Selected to Clipboard", GDK_KEY_c, kCtrl, true},
    {"edit1", "paste1", "Paste", "Paste Clipboard", GDK_KEY_v, kCtrl, true},
    {"MainMenu", "OptionMenu", "Options", "Perl-qorver Options", GDK_KEY_o, kAlt, true},
    {"OptionMenu", "BlankAll", "Blank All Fields", "Clear All Entries", GDK_KEY_b, kAlt, true},
    {"OptionMenu", "separator3", "", "", 0, kNoMods, false},
    {"OptionMenu", "SetDefault", "Set Current Default", kDefaultsTip, GDK_KEY_d, kAlt, true},
    {"OptionMenu", "ResetDefaults", "Restore Defaults", kDefaultsTip, GDK_KEY_r, kAlt, true},
    {"OptionMenu", "sep5", "", "", 0, kNoMods, false},
    {"OptionMenu", "SkinMenu", "Skins", "Perl-qorver Appearance", GDK_KEY_k, kAlt, false},
    {"SkinMenu", "Skin1", "Night", "Night Skin", GDK_KEY_1, kAlt, true},
    {"SkinMenu", "Skin2", "Light", "Light Skin", GDK_KEY_2, kAlt, true},
    {"SkinMenu", "Skin3", "Sky", "Sky Skin", GDK_KEY_3, kAlt, true},
    {"SkinMenu", "Skin4", "Blood", "Blood Skin", GDK_KEY_4, kAlt, true},
    {"SkinMenu", "Skin5", "Custom", "Refer to the Manual for instructions on using this option", GDK_KEY_5,
     kAlt, true},
    {"OptionMenu", "separator4", "", "", 0, kNoMods, false},
    {"OptionMenu", "ToolTyps", "ToolTips", "Enable/Disable Popup ToolTips", GDK_KEY_t, kAlt, true},
    {"MainMenu", "help1", "Help", "Additional Help", GDK_KEY_h, kAlt, true},
    {"help1", "manual1", "Manual", "Perl-qorver Users Manual", GDK_KEY_m, kAlt, true},
    {"help1", "FAQ", "FAQ", "Frequently Asked Questions", GDK_KEY_q, kAlt, true},
    {"help1", "separator5", "", "", 0, kNoMods, false},
    {"help1", "tqtqsyte", "WebSite", "Visit tQtQ WebSite", GDK_KEY_w, kAlt, true},
    {"MainMenu", "about1", "About", "About #!/perl -qorver", GDK_KEY_a, kAlt, true},
    {"about1", "author1", "Version", "Author & Version", GDK_KEY_v, kAlt, true},
};

// column, frame, content, and the icons with their pixmaps and tips
struct ToolbarRow {
  int column;
  const char* frame;
  const char* toolbar;
  std::vector<std::array<const char*, 3>> icons;
};

const std::vector<ToolbarRow> kToolbars = {
    {1,
     "frame26",
     "projectToolbar",
     {{"NewProjEbox", "NewProjPixmap", "New Project"},
      {"OpenProjEbox", "OpenProjPixmap", "Open Project"},
      {"SaveProjEbox", "SaveProjPixmap", "Save Project"}}},
    {2,
     "frame31",
     "EditToolbar",
     {{"CutEbox", "CutPixmap", "Cut Selected"},
      {"CopyEbox", "CopyPixmap", "Copy to Clipboard"},
      {"PasteEbox", "PastePixmap", "Paste Clipboard"}}},
    {3, "frame27", "compileToolbar", {{"CompileEbox", "CompilePixmap", "Compile Current"}}},
    {4,
     "frame28",
     "helpToolbar",
     {{"HelpManualEbox", "HelpManualPixmap", "Perl-qorver Users Manual"},
      {"FaqEbox", "FaqPixmap", "Frequently Asked Questions"}}},
    {5, "frame29", "AboutToolbar", {{"AboutEbox", "AboutPixmap", "About Perl-qorver"}}},
    {6, "frame30", "ExitToolbar", {{"ExitEbox", "ExitPixmap", "Close Perl-qorver"}}},
};

const char* const kSubmenus[] = {"ProjectMenu_menu", "edit1_menu", "OptionMenu_menu",
                                 "SkinMenu_menu",    "help1_menu", "about1_menu"};

std::vector<std::string> frame_names() {
  std::vector<std::string> names = {"pqMainWindow",    "MainWindowHbox1", "LeftDecoEbox", "LeftDecoPixmap",
                                    "MAinWindowVbox1", "table7",          "menuframe",    "MainMenu",
                                    "UpperNotebook",   "LowerNotebook"};
  for (const auto& row : kMenu) names.push_back(row.name);
  for (const auto& bar : kToolbars) {
    names.push_back(bar.frame);
    names.push_back(bar.toolbar);
    for (const auto& icon : bar.icons) {
      names.push_back(icon[0]);
      names.push_back(icon[1]);
    }
  }
  return names;
}

TEST_F(FrameTest, EveryNameIsFoundFromDeepInsideTheWindow) {
  auto* skin_item = w<Gtk::Widget>("Skin1");
  auto* exit_pixmap = w<Gtk::Widget>("ExitPixmap");
  ASSERT_TRUE(skin_item && exit_pixmap);
  std::vector<std::string> names = frame_names();
  names.insert(names.end(), std::begin(kSubmenus), std::end(kSubmenus));
  for (const auto& name : names) {
    Glib::Object* from_window = widget_by_name(main_, name);
    ASSERT_NE(from_window, nullptr) << name;
    EXPECT_EQ(widget_by_name(skin_item, name), from_window) << name;
    EXPECT_EQ(widget_by_name(exit_pixmap, name), from_window) << name;
  }
  EXPECT_EQ(widget_by_name(skin_item, "pqMainWindow"), main_);
  EXPECT_EQ(widget_by_name(skin_item, "NoSuchWidget"), nullptr);

  // Everything is shown with the window, but the menus wait to be opened.
  for (const auto& name : frame_names()) EXPECT_TRUE(w<Gtk::Widget>(name)->get_visible()) << name;
  for (const char* name : kSubmenus) EXPECT_FALSE(w<Gtk::Menu>(name)->get_visible()) << name;
}

TEST_F(FrameTest, WindowLayout) {
  EXPECT_EQ(main_->get_title(), "#!/perl -qorver");
  EXPECT_FALSE(main_->get_resizable());
  EXPECT_EQ(main_->property_window_position().get_value(), Gtk::WIN_POS_CENTER);

  EXPECT_EQ(child_names("pqMainWindow"), std::vector<std::string>{"MainWindowHbox1"});
  EXPECT_EQ(child_names("MainWindowHbox1"), (std::vector<std::string>{"LeftDecoEbox", "MAinWindowVbox1"}));
  EXPECT_EQ(child_names("LeftDecoEbox"), std::vector<std::string>{"LeftDecoPixmap"});
  EXPECT_EQ(child_names("MAinWindowVbox1"),
            (std::vector<std::string>{"table7", "UpperNotebook", "LowerNotebook"}));
  EXPECT_EQ(w<Gtk::Notebook>("UpperNotebook")->get_tab_pos(), Gtk::POS_TOP);
  EXPECT_EQ(w<Gtk::Notebook>("LowerNotebook")->get_tab_pos(), Gtk::POS_BOTTOM);

  auto* table7 = w<Gtk::Grid>("table7");
  ASSERT_NE(table7, nullptr);
  EXPECT_EQ(table7->get_child_at(0, 0), w<Gtk::Widget>("menuframe"));
  EXPECT_EQ(child_names("menuframe"), std::vector<std::string>{"MainMenu"});
  EXPECT_EQ(table7->get_children().size(), 7u);
  for (const auto& bar : kToolbars) {
    SCOPED_TRACE(bar.toolbar);
    EXPECT_EQ(table7->get_child_at(bar.column, 0), w<Gtk::Widget>(bar.frame));
    EXPECT_EQ(child_names(bar.frame), std::vector<std::string>{bar.toolbar});
    auto* toolbar = w<Gtk::Toolbar>(bar.toolbar);
    EXPECT_EQ(toolbar->get_toolbar_style(), Gtk::TOOLBAR_ICONS);
    ASSERT_EQ(toolbar->get_n_items(), static_cast<int>(bar.icons.size()));
    for (size_t i = 0; i < bar.icons.size(); ++i) {
      const auto& [ebox_name, pixmap_name, tip] = bar.icons[i];
      auto* ebox = w<Gtk::EventBox>(ebox_name);
      Gtk::ToolItem* item = toolbar->get_nth_item(static_cast<int>(i));
      EXPECT_EQ(item->get_child(), ebox) << ebox_name;
      EXPECT_EQ(ebox->get_child(), w<Gtk::Image>(pixmap_name)) << ebox_name;
      EXPECT_EQ(ebox->get_tooltip_text(), tip) << ebox_name;
      // The ToolTips switch must not reach the icons.
      EXPECT_EQ(tips().tip_of(*ebox), "") << ebox_name;
      EXPECT_EQ(tips().tip_of(*item), "") << ebox_name;
    }
  }
}

TEST_F(FrameTest, MenusHoldTheirRowsInOrderWithTipsAndAccelerators) {
  std::map<std::string, std::vector<std::string>> expected_children;
  GtkAccelGroup* group = accel_group();
  ASSERT_NE(group, nullptr);
  for (const auto& row : kMenu) {
    SCOPED_TRACE(row.name);
    std::string shell =
        row.parent == std::string("MainMenu") ? "MainMenu" : std::string(row.parent) + "_menu";
    expected_children[shell].push_back(row.name);
    auto* item = w<Gtk::MenuItem>(row.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->get_parent(), w<Gtk::Widget>(shell));
    EXPECT_EQ(tips().tip_of(*item), row.tip);

    if (row.key == 0) {
      EXPECT_FALSE(item->is_sensitive()) << "a separator cannot be chosen";
      EXPECT_EQ(item->get_child(), nullptr);
      EXPECT_EQ(gtk_widget_list_accel_closures(GTK_WIDGET(item->gobj())), nullptr);
      continue;
    }
    EXPECT_TRUE(item->is_sensitive());
    EXPECT_EQ(item->get_label(), row.label);

    // Exactly one binding for the combination, visible as the row says.
    guint n = 0;
    GtkAccelGroupEntry* entries = gtk_accel_group_query(group, row.key, row.mods, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ((entries[0].key.accel_flags & GTK_ACCEL_VISIBLE) != 0, row.shown);

    auto* label = dynamic_cast<Gtk::AccelLabel*>(item->get_child());
    ASSERT_NE(label, nullptr);
    int min = 0, natural = 0;
    label->get_preferred_width(min, natural);  // lays out the accelerator text
    EXPECT_EQ(label->get_accel_width() > 0, row.shown) << "what the menu shows";

    // An item's binding activates that item (titles and Skins open menus,
    // which the key tests below show).
    if (!item->get_submenu()) {
      GList* closures = gtk_widget_list_accel_closures(GTK_WIDGET(item->gobj()));
      EXPECT_NE(g_list_find(closures, entries[0].closure), nullptr);
      g_list_free(closures);
    }
  }
  for (const auto& [shell, names] : expected_children) EXPECT_EQ(child_names(shell), names) << shell;
  EXPECT_TRUE(w<Gtk::CheckMenuItem>("ToolTyps")->get_active());
  EXPECT_EQ(dynamic_cast<Gtk::MenuItem*>(w<Gtk::Menu>("SkinMenu_menu")->get_attach_widget()),
            w<Gtk::MenuItem>("SkinMenu"));
}

TEST_F(FrameTest, MenuAcceleratorsOpenTheirMenus) {
  main_->present();
  drain();
  struct Case {
    guint key;
    const char* menu;
  } cases[] = {
      {GDK_KEY_p, "ProjectMenu_menu"}, {GDK_KEY_e, "edit1_menu"}, {GDK_KEY_o, "OptionMenu_menu"},
      {GDK_KEY_k, "SkinMenu_menu"},    {GDK_KEY_h, "help1_menu"}, {GDK_KEY_a, "about1_menu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    send_key(*main_, c.key, kAlt);
    EXPECT_TRUE(wait_until([&] { return w<Gtk::Menu>(c.menu)->get_mapped(); }));
    close_menus();
    EXPECT_FALSE(w<Gtk::Menu>(c.menu)->get_mapped());
  }
  // F10 is left to the fields.
  send_key(*main_, GDK_KEY_F10, kNoMods);
  for (const char* name : kSubmenus) EXPECT_FALSE(w<Gtk::Menu>(name)->get_visible()) << name;
}

TEST_F(FrameTest, ItemAcceleratorsActivateExactlyTheirItem) {
  // Rows whose commands are harmless here, including the nested Skins items.
  const char* names[] = {"cut1", "copy1", "paste1", "Skin1", "Skin2", "Skin3", "Skin4", "Skin5", "ToolTyps"};
  std::map<std::string, int> activated;
  for (const char* name : names) {
    w<Gtk::MenuItem>(name)->signal_activate().connect([&activated, name] { ++activated[name]; });
  }
  for (const char* name : names) {
    const MenuRow* row = std::find_if(std::begin(kMenu), std::end(kMenu),
                                      [&](const MenuRow& r) { return r.name == std::string(name); });
    ASSERT_NE(row, std::end(kMenu));
    activated.clear();
    send_key(*main_, row->key, row->mods);
    EXPECT_EQ(activated, (std::map<std::string, int>{{name, 1}})) << name;
  }
  EXPECT_FALSE(w<Gtk::CheckMenuItem>("ToolTyps")->get_active()) << "Alt+T toggles the ToolTips item";
}

TEST_F(FrameTest, ExitKeyAndEveryButtonOnTheExitIconEndTheLoop) {
  auto* exit_icon = w<Gtk::EventBox>("ExitEbox");
  ASSERT_NE(exit_icon, nullptr);
  EXPECT_TRUE(ends_running_loop([&] { send_key(*main_, GDK_KEY_x, kAlt); }));
  for (guint button : {1u, 2u, 3u}) {
    EXPECT_TRUE(ends_running_loop([&] { press_button(*exit_icon, button); })) << "button " << button;
  }
  // Ctrl+X belongs to Cut.
  EXPECT_FALSE(ends_running_loop([&] { send_key(*main_, GDK_KEY_x, kCtrl); }));
}

TEST_F(FrameTest, ClosingTheWindowFromTheWindowManagerEndsTheLoop) {
  EXPECT_TRUE(ends_running_loop([&] {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(main_->get_window()->gobj()));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  }));
}

}  // namespace
}  // namespace pq::test

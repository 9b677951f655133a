// The menu bar of the main window: five menus, the Skins submenu and the
// accelerator of every item.
#include <gtkmm.h>

#include "ui/main_window.hpp"

namespace pq {
namespace {

enum class Row { Title, Item, Separator, Submenu, Check };

struct MenuRow {
  Row kind;
  const char* parent;  // the item that opens the menu holding this row; "MainMenu" for titles
  const char* label;
  const char* name;
  const char* tip;  // nullptr: no tip
  guint key;
  GdkModifierType mods;
  bool shown;
};

constexpr GdkModifierType kAlt = GDK_MOD1_MASK;
constexpr GdkModifierType kCtrl = GDK_CONTROL_MASK;
constexpr const char* kDefaultsTip =
    "Refers to the settings loaded on startup or when you press the 'New Project' button.";

// In menu order; a row's parent always comes before it.
constexpr MenuRow kMenuRows[] = {
    {Row::Title, "MainMenu", "Project", "ProjectMenu", "Project Options", GDK_KEY_p, kAlt, false},
    {Row::Item, "ProjectMenu", "New Project", "NewProjectMenu", "Start Fresh Project", GDK_KEY_n, kAlt, true},
    {Row::Item, "ProjectMenu", "Load Project", "open_project1", "Open Existing Project", GDK_KEY_l, kAlt,
     true},
    {Row::Item, "ProjectMenu", "Save Project", "save_project1", "Save Current Project", GDK_KEY_s, kAlt,
     true},
    {Row::Separator, "ProjectMenu", nullptr, "separator1", nullptr, 0, GdkModifierType(0), false},
    {Row::Item, "ProjectMenu", "Compile", "compile_project1", "Compile Current", GDK_KEY_c, kAlt, true},
    {Row::Item, "ProjectMenu", "Compile Project", "compile_project2", "Compile All", GDK_KEY_g, kAlt, true},
    {Row::Separator, "ProjectMenu", nullptr, "oopseparator", nullptr, 0, GdkModifierType(0), false},
    {Row::Item, "ProjectMenu", "Open OP Dir", "open_output_dir", "Open Output Folder", GDK_KEY_f, kAlt, true},
    {Row::Separator, "ProjectMenu", nullptr, "separator2", nullptr, 0, GdkModifierType(0), false},
    {Row::Item, "ProjectMenu", "Exit", "exit1", "...Stage Left", GDK_KEY_x, kAlt, true},
    {Row::Title, "MainMenu", "Edit", "edit1", nullptr, GDK_KEY_e, kAlt, true},
    {Row::Item, "edit1", "Cut", "cut1", "Cut Selected", GDK_KEY_x, kCtrl, true},
    {Row::Item, "edit1", "Copy", "copy1", "Copy Selected to Clipboard", GDK_KEY_c, kCtrl, true},
    {Row::Item, "edit1", "Paste", "paste1", "Paste Clipboard", GDK_KEY_v, kCtrl, true},
    {Row::Title, "MainMenu", "Options", "OptionMenu", "Perl-qorver Options", GDK_KEY_o, kAlt, true},
    {Row::Item, "OptionMenu", "Blank All Fields", "BlankAll", "Clear All Entries", GDK_KEY_b, kAlt, true},
    {Row::Separator, "OptionMenu", nullptr, "separator3", nullptr, 0, GdkModifierType(0), false},
    {Row::Item, "OptionMenu", "Set Current Default", "SetDefault", kDefaultsTip, GDK_KEY_d, kAlt, true},
    {Row::Item, "OptionMenu", "Restore Defaults", "ResetDefaults", kDefaultsTip, GDK_KEY_r, kAlt, true},
    {Row::Separator, "OptionMenu", nullptr, "sep5", nullptr, 0, GdkModifierType(0), false},
    {Row::Submenu, "OptionMenu", "Skins", "SkinMenu", "Perl-qorver Appearance", GDK_KEY_k, kAlt, false},
    {Row::Item, "SkinMenu", "Night", "Skin1", "Night Skin", GDK_KEY_1, kAlt, true},
    {Row::Item, "SkinMenu", "Light", "Skin2", "Light Skin", GDK_KEY_2, kAlt, true},
    {Row::Item, "SkinMenu", "Sky", "Skin3", "Sky Skin", GDK_KEY_3, kAlt, true},
    {Row::Item, "SkinMenu", "Blood", "Skin4", "Blood Skin", GDK_KEY_4, kAlt, true},
    {Row::Item, "SkinMenu", "Custom", "Skin5", "Refer to the Manual for instructions on using this option",
     GDK_KEY_5, kAlt, true},
    {Row::Separator, "OptionMenu", nullptr, "separator4", nullptr, 0, GdkModifierType(0), false},
    {Row::Check, "OptionMenu", "ToolTips", "ToolTyps", "Enable/Disable Popup ToolTips", GDK_KEY_t, kAlt,
     true},
    {Row::Title, "MainMenu", "Help", "help1", "Additional Help", GDK_KEY_h, kAlt, true},
    {Row::Item, "help1", "Manual", "manual1", "Perl-qorver Users Manual", GDK_KEY_m, kAlt, true},
    {Row::Item, "help1", "FAQ", "FAQ", "Frequently Asked Questions", GDK_KEY_q, kAlt, true},
    {Row::Separator, "help1", nullptr, "separator5", nullptr, 0, GdkModifierType(0), false},
    {Row::Item, "help1", "WebSite", "tqtqsyte", "Visit tQtQ WebSite", GDK_KEY_w, kAlt, true},
    {Row::Title, "MainMenu", "About", "about1", "About #!/perl -qorver", GDK_KEY_a, kAlt, true},
    {Row::Item, "about1", "Version", "author1", "Author & Version", GDK_KEY_v, kAlt, true},
};

// Opens the menu of an item that carries one, popping up the menus above it
// first, as a press of the item's mnemonic would.
void open_menu_of(GtkWidget* item) {
  GtkWidget* shell = gtk_widget_get_parent(item);
  if (GTK_IS_MENU(shell)) {
    if (GtkWidget* above = gtk_menu_get_attach_widget(GTK_MENU(shell))) open_menu_of(above);
  }
  gtk_widget_mnemonic_activate(item, FALSE);
}

gboolean on_menu_accel(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer item) {
  open_menu_of(GTK_WIDGET(item));
  return TRUE;
}

// A menu-bar title or a submenu item opens its menu on its accelerator. The
// activate signal does nothing for such items, so the accelerator runs a
// closure of its own; the label shows it only when it is meant to be seen.
void add_menu_opener(BuildContext& ctx, Gtk::MenuItem& item, const MenuRow& row) {
  GClosure* closure = g_cclosure_new_object(G_CALLBACK(on_menu_accel), G_OBJECT(item.gobj()));
  gtk_accel_group_connect(ctx.accel->gobj(), row.key, row.mods,
                          row.shown ? GTK_ACCEL_VISIBLE : GtkAccelFlags(0), closure);
  if (!row.shown) return;
  if (auto* label = dynamic_cast<Gtk::AccelLabel*>(item.get_child())) {
    // A label that follows its item would look up the item's own
    // accelerators and drop this closure.
    gtk_accel_label_set_accel_widget(label->gobj(), nullptr);
    gtk_accel_label_set_accel_closure(label->gobj(), closure);
  }
}

Gtk::MenuItem* make_item(const MenuRow& row) {
  switch (row.kind) {
    case Row::Separator:
      return Gtk::manage(new Gtk::SeparatorMenuItem());
    case Row::Check:
      return Gtk::manage(new Gtk::CheckMenuItem(row.label));
    default:
      return Gtk::manage(new Gtk::MenuItem(row.label));
  }
}

}  // namespace

Gtk::MenuBar* build_main_menu(BuildContext& ctx) {
  auto* bar = ctx.add(Gtk::manage(new Gtk::MenuBar), "MainMenu");
  for (const MenuRow& row : kMenuRows) {
    Gtk::MenuShell* shell = bar;
    if (row.kind != Row::Title) {
      shell = find_named<Gtk::Menu>(&ctx.window, std::string(row.parent) + "_menu");
      if (!shell) continue;
    }
    Gtk::MenuItem* item = ctx.add(make_item(row), row.name);
    shell->append(*item);
    if (row.kind == Row::Separator) {
      item->set_sensitive(false);
      continue;
    }
    if (row.tip) ctx.tips.set_tip(*item, row.tip);
    if (row.kind == Row::Title || row.kind == Row::Submenu) {
      // Submenus are entered like every widget but stay hidden until opened.
      auto* menu = Gtk::manage(new Gtk::Menu);
      enter_name(ctx.window, std::string(row.name) + "_menu", *menu);
      item->set_submenu(*menu);
      add_menu_opener(ctx, *item, row);
    } else {
      item->add_accelerator("activate", ctx.accel, row.key, Gdk::ModifierType(row.mods),
                            row.shown ? Gtk::ACCEL_VISIBLE : Gtk::AccelFlags(0));
    }
    if (row.kind == Row::Check) static_cast<Gtk::CheckMenuItem*>(item)->set_active(true);
  }
  return bar;
}

}  // namespace pq

// The main window: the left image strip, the row of the menu bar and the
// toolbars, and the two notebooks that the page builders fill.
#include "ui/main_window.hpp"

#include "app/handlers.hpp"

namespace pq {

// The pieces of the frame (menus.cpp, toolbars.cpp).
Gtk::MenuBar* build_main_menu(BuildContext& ctx);
void build_toolbars(BuildContext& ctx, Gtk::Grid& table7);

namespace {

// The menu bar without its shadow and tight notebook tabs (one pixel on
// each side, none above or below), above the theme but below the skins.
constexpr const char* kFrameCss =
    "menubar#MainMenu { box-shadow: none; border: none; }\n"
    "notebook#UpperNotebook > header > tabs > tab,"
    "notebook#LowerNotebook > header > tabs > tab { padding: 0px 1px; }\n";

void style_frame(Gtk::Widget& menu_bar, Gtk::Widget& upper, Gtk::Widget& lower) {
  auto css = Gtk::CssProvider::create();
  gtk_css_provider_load_from_data(css->gobj(), kFrameCss, -1, nullptr);
  for (Gtk::Widget* w : {&menu_bar, &upper, &lower}) {
    w->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_SETTINGS);
  }
}

// F10 would open the first menu and take the keys away from the fields.
void free_f10() {
  if (auto settings = Gtk::Settings::get_default()) settings->property_gtk_menu_bar_accel() = "";
}

}  // namespace

Gtk::Window* build_pqMainWindow() {
  auto tips = TooltipsGroup::create();
  auto accel = Gtk::AccelGroup::create();
  auto* window = new Gtk::Window();
  enter_name(*window, "pqMainWindow", *window);
  enter_name(*window, "tooltips", *tips.operator->());
  window->set_title("#!/perl -qorver");
  window->set_position(Gtk::WIN_POS_CENTER);
  window->set_resizable(false);
  BuildContext ctx{*window, *tips.operator->(), accel};

  auto* hbox = ctx.add(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0)), "MainWindowHbox1");
  hbox->set_homogeneous(false);
  window->add(*hbox);
  auto* deco = ctx.add(Gtk::manage(new Gtk::EventBox), "LeftDecoEbox");
  deco->add(*ctx.add(make_icon_pixmap(*window, "deco_xpm"), "LeftDecoPixmap"));
  hbox->pack_start(*deco, true, true, 0);
  auto* vbox = ctx.add(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0)), "MAinWindowVbox1");
  hbox->pack_start(*vbox, true, true, 0);

  auto* table7 = ctx.add(Gtk::manage(new Gtk::Grid), "table7");
  table7->set_column_homogeneous(false);
  vbox->pack_start(*table7, false, false, 0);
  auto* menu_frame = ctx.add(Gtk::manage(new Gtk::Frame), "menuframe");
  Gtk::MenuBar* menu_bar = build_main_menu(ctx);
  menu_frame->add(*menu_bar);
  table7->attach(*menu_frame, 0, 0);
  build_toolbars(ctx, *table7);

  auto* upper = ctx.add(Gtk::manage(new Gtk::Notebook), "UpperNotebook");
  upper->set_tab_pos(Gtk::POS_TOP);
  vbox->pack_start(*upper, true, true, 0);
  auto* lower = ctx.add(Gtk::manage(new Gtk::Notebook), "LowerNotebook");
  lower->set_tab_pos(Gtk::POS_BOTTOM);
  vbox->pack_start(*lower, true, true, 0);
  style_frame(*menu_bar, *upper, *lower);
  build_upper_pages(ctx, *upper);
  build_lower_pages(ctx, *lower);

  connect_shell_signals(*window);
  connect_option_signals(*window);
  connect_compile_signals(*window);
  connect_project_signals(*window);
  free_f10();
  window->add_accel_group(accel);
  return window;
}

}  // namespace pq

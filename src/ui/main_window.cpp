// The main window: the left image strip, the row of the menu bar and the
// toolbars, and the two notebooks that the page builders fill.
#include "ui/main_window.hpp"

#include "app/accessible.hpp"
#include "app/shell.hpp"
#include "appearance/appearance.hpp"
#include "compiler/compiler.hpp"
#include "projects/projects.hpp"
#include "ui/page_rows.hpp"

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

// Whether a press on the notebook lands on one of its tabs. The tabs have
// no windows of their own: their allocations are in the coordinates of the
// window the notebook draws on, which the press's window lies inside.
bool on_a_tab(Gtk::Notebook& notebook, const GdkEventButton* event) {
  double x = event->x, y = event->y;
  GdkWindow* drawn_on = gtk_widget_get_window(GTK_WIDGET(notebook.gobj()));
  GdkWindow* w = event->window;
  for (; w && w != drawn_on; w = gdk_window_get_parent(w)) {
    int wx = 0, wy = 0;
    gdk_window_get_position(w, &wx, &wy);
    x += wx;
    y += wy;
  }
  if (!w) return false;
  for (int i = 0; i < notebook.get_n_pages(); ++i) {
    Gtk::Widget* tab = notebook.get_tab_label(*notebook.get_nth_page(i));
    if (!tab || !tab->get_mapped()) continue;
    const Gtk::Allocation at = tab->get_allocation();
    if (x >= at.get_x() && x < at.get_x() + at.get_width() && y >= at.get_y() &&
        y < at.get_y() + at.get_height())
      return true;
  }
  return false;
}

// A click on the tab of another page would move the keyboard focus into
// that page's first field, which would then become the field that Cut,
// Copy and Paste act on (with its whole text selected). With the notebook
// holding the focus beforehand, the click only turns the page.
void keep_focus_on_tab_click(Gtk::Notebook& notebook) {
  notebook.signal_button_press_event().connect(
      [&notebook](GdkEventButton* event) {
        if (event->type == GDK_BUTTON_PRESS && event->button == 1 && !notebook.is_focus() &&
            on_a_tab(notebook, event))
          notebook.grab_focus();
        return false;
      },
      false);
}

// F10 would open the first menu and take the keys away from the fields.
void free_f10() {
  if (auto settings = Gtk::Settings::get_default()) settings->property_gtk_menu_bar_accel() = "";
}

}  // namespace

Gtk::Window* build_main_window_widgets() {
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
  present_icon_as_button(*deco, "Perl-qorver web site");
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
  keep_focus_on_tab_click(*upper);
  keep_focus_on_tab_click(*lower);
  build_upper_pages(ctx, *upper);
  build_lower_pages(ctx, *lower);
  label_rows_for_screen_readers(*window);
  window->add_accel_group(accel);
  return window;
}

Gtk::Window* build_pqMainWindow() {
  Gtk::Window* window = build_main_window_widgets();
  connect_shell_signals(*window);
  connect_option_signals(*window);
  connect_compile_signals(*window);
  connect_project_signals(*window);
  connect_appearance_signals(*window);
  free_f10();
  return window;
}

}  // namespace pq

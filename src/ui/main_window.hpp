// The main window and what its builders share.
#pragma once

#include <string>

#include <gtkmm.h>

#include "app/name_table.hpp"

namespace pq {

// Handed to every piece of the main window's builder: the window whose name
// table the widgets go into, and the window's tips group.
struct BuildContext {
  Gtk::Window& window;
  TooltipsGroup& tips;
  Glib::RefPtr<Gtk::AccelGroup> accel;

  // Enters a widget in the window's name table under `name`, shows it, and
  // returns it, so that a builder can write
  //   auto* entry = ctx.add(Gtk::manage(new Gtk::Entry), "SiteNameTxt");
  template <class W>
  W* add(W* widget, const std::string& name) {
    enter_name(window, name, *widget);
    widget->show();
    return widget;
  }
};

// Builds the whole main window, pages and signals included, without showing
// it. The caller owns the window.
Gtk::Window* build_pqMainWindow();

// The same window's widgets from the same tables, with no signal connected
// (what build_pqMainWindow starts from; the start-up bench's baseline).
Gtk::Window* build_main_window_widgets();

// The pages of the two notebooks (src/ui/pages_*.cpp), appended to the
// notebooks the frame has built.
void build_upper_pages(BuildContext& ctx, Gtk::Notebook& upper);
void build_lower_pages(BuildContext& ctx, Gtk::Notebook& lower);

// A new image widget showing one of the twelve built-in pictures
// (src/ui/icons.cpp): "deco_xpm", "new_xpm", ..., "exit_xpm". Unknown names
// give an empty image. The widget is managed: a container takes it.
Gtk::Image* make_icon_pixmap(Gtk::Widget& widget, const std::string& image_name);

// Option check buttons, focus and clipboard (src/ui/options.cpp).
void handle_option_toggled(Gtk::Widget* widget, const std::string& key);
void handle_message_option_toggled(Gtk::Widget* widget, const std::string& key);
void handle_output_dir_toggled(Gtk::Widget* widget, const std::string& key);
void handle_field_focus(const std::string& field_name);
void handle_cut(Gtk::Widget* widget);
void handle_copy(Gtk::Widget* widget);
void handle_paste(Gtk::Widget* widget);
void connect_option_signals(Gtk::Window& main_window);

}  // namespace pq

// The compile commands of the main window and the Compiled! window.
#pragma once

#include <string>

#include <gtkmm.h>

namespace pq {

// Driver and Compiled! window (compile_driver.cpp). The argument is
// "compile" (the lower notebook's page), "compileall" (all seven kinds), or,
// while the mode is SetDefault or SaveRecords, the path of the record file
// to save.
void handle_compile(Gtk::Widget* widget, const std::string& argument);
bool handle_compile_icon(Gtk::Widget* widget, GdkEventButton* event);
void show_compiled_window(Gtk::Window* main_window);
Gtk::Window* build_compiledwindow();
void handle_open_output_dir();
void handle_open_readme();

// Connected by build_pqMainWindow once everything is built.
void connect_compile_signals(Gtk::Window& main_window);

}  // namespace pq

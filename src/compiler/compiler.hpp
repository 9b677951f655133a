// SPDX-License-Identifier: MIT
// The compile commands of the main window and the Compiled! window.
#pragma once

#include <optional>
#include <string>

#include <gtkmm.h>

namespace pq {

// Driver and Compiled! window (compile_driver.cpp).
void handle_compile(Gtk::Widget* widget, const std::string& argument);
bool handle_compile_icon(Gtk::Widget* widget, GdkEventButton* event);
void show_compiled_window(Gtk::Window* main_window);
Gtk::Window* build_compiledwindow();
void handle_open_output_dir();
void handle_open_readme();

// The nine settings walks (walks.cpp).
void emit_generic_settings(Gtk::Window* main_window);
void emit_style_settings(Gtk::Window* main_window);
void emit_feedback_settings(Gtk::Window* main_window);
void emit_referral_settings(Gtk::Window* main_window);
void emit_maillist_settings(Gtk::Window* main_window);
void emit_search_settings(Gtk::Window* main_window);
void emit_msgboard_settings(Gtk::Window* main_window);
void emit_guestbook_settings(Gtk::Window* main_window);
void emit_login_settings(Gtk::Window* main_window);

// File writers (writers.cpp). No path: std::nullopt.
void write_output_file(Gtk::Widget* widget, const std::optional<std::string>& path);
void write_support_file(Gtk::Window* main_window);

// Connected by build_pqMainWindow once everything is built.
void connect_compile_signals(Gtk::Window& main_window);

}  // namespace pq

// SPDX-License-Identifier: MIT
// The appearance and help commands of the main window, and what their
// windows share.
#pragma once

#include <string>

#include <gtkmm.h>

namespace pq {

// Centred on the screen and kept above the main window (transient for it),
// so that a click on the main window never buries it.
void keep_above_main(Gtk::Window& window);

// Skins and tooltips (skins.cpp). The skin selector's length is the skin;
// the ToolTips item's state switches the main window's tips group.
void handle_skin(Gtk::Widget* widget, const std::string& selector);
void handle_tooltips(Gtk::CheckMenuItem* item);

// Preview Style (preview.cpp).
void handle_preview_style(Gtk::Widget* button, Gtk::Window* main_window);

// The output folder chooser (browse.cpp).
void handle_browse(Gtk::Widget* button, const std::string& key);
void handle_browse_ok(Gtk::Widget* button, Gtk::Window* selector);
Gtk::Window* build_BrowseDirWin();

// The Manual, the about window and the help links (help.cpp).
void handle_manual(Gtk::Widget* widget);
Gtk::Window* build_pqHlpWin();
void handle_about(Gtk::Widget* widget);
Gtk::Window* build_abtwindow();
void handle_faq(Gtk::Widget* widget, Gtk::Window* main_window);
void handle_website(Gtk::Widget* widget, Gtk::Window* main_window);

// Connected by build_pqMainWindow once everything is built (signals.cpp).
void connect_appearance_signals(Gtk::Window& main_window);

}  // namespace pq

// SPDX-License-Identifier: MIT
// The application shell: alerts, the desktop's open action, start-up and exit.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "app/core/alert_text.hpp"

namespace pq {

// Opens a window of its own with the composed message and a Close button
// that holds the keyboard focus, sets AppState::abort and returns at once.
// Never modal; any number can be open. Returns the alert window (tests).
Gtk::Window* show_alert(const std::string& text, AlertKind kind);

// Hands a folder, a file or a web address to the desktop. Relative paths are
// taken under the working directory; never blocks, never shows an alert.
void open_with_desktop(const std::string& target);

// The facility open_with_desktop ends in; it receives the final URI. Tests
// put a recorder here. An empty function restores the desktop's launcher.
using DesktopOpener = std::function<void(const std::string& uri)>;
void set_desktop_opener(DesktopOpener opener);

// Ends the toolkit's main loop (when one runs); connected to the main
// window's destroy, the Exit item and the Exit icon.
void handle_exit();

// The window icon of every window (_NET_WM_ICON): "perl-qorver" from the
// icon theme, which is also looked up in each of `icon_dirs` that holds a
// hicolor folder, for an install under a prefix the desktop does not search
// and for the staged tree.
void set_program_icon(const std::vector<std::filesystem::path>& icon_dirs);

// Where the program's own icons lie: <program folder>/icons in the staged
// tree, <prefix>/share/icons for the program installed in
// <prefix>/libexec/perl-qorver/.
std::vector<std::filesystem::path> icon_dirs_beside_program();

// Start-up after the toolkit is initialised: set the window icon, build the main window, load the
// defaults, set the focus and show the window. Returns the main window,
// which the caller owns.
Gtk::Window* start_up();

// Connects the main window's close request, Exit item and Exit icon;
// build_pqMainWindow calls it once everything is built.
void connect_shell_signals(Gtk::Window& main_window);

}  // namespace pq

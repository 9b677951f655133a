// The project commands of the main window: the defaults, the record files
// and the Load and Save dialogs.
#pragma once

#include <functional>
#include <string>

#include <gtkmm.h>

#include "common/core/catalogue.hpp"

namespace pq {

// Lifecycle (lifecycle.cpp). `data` is the BlankAll menu item for Blank All
// Fields; anything else means New Project.
void handle_new_project(Gtk::Widget* widget, const void* data);
void handle_set_default(Gtk::Widget* widget, Gtk::Window* main_window);
void handle_restore_defaults(Gtk::Widget* widget, Gtk::Window* main_window);

// File reader and writer (project_file.cpp). The save is true when the file
// was written (the user has seen why not).
bool save_settings_file(Gtk::Widget* window, const std::string& name);
void load_settings_file(Gtk::Widget* window, const std::string& name);
// Writes the header record (current page, tooltips, skin) and the records
// of `values` to `path`, replacing the file only once the new text is whole;
// validates nothing. A failure is an alert. True when the file was written.
bool write_settings_file(Gtk::Window& main_window, const std::string& path, const SettingValues& values);

// The unsaved-changes question (unsaved.cpp). The fields are compared, as
// records, with what was last loaded or saved.
void remember_settings(Gtk::Window& main_window);
bool settings_changed(Gtk::Window& main_window);
// Runs `command` at once when nothing changed; otherwise asks whether to
// save first (Save, Discard, Cancel) and runs it after Save or Discard.
// Save saves to the current project, or opens the Save dialog, whose Save
// then runs the command.
void ask_before_losing_changes(Gtk::Window& main_window, std::function<void()> command);
// The command that waits for the Save dialog's Save, handed over once.
std::function<void()> take_command_waiting_for_save();

// Load and Save dialogs (dialogs.cpp).
void handle_load_project(Gtk::Widget* widget, const std::string* name);
void handle_save_project(Gtk::Widget* widget);
void handle_open_project(Gtk::Widget* button, Gtk::Window* main_window);
void handle_delete_project(Gtk::Widget* button, Gtk::Window* main_window);
void handle_save_as(Gtk::Widget* button, Gtk::Window* main_window);

// Connected by build_pqMainWindow once everything is built.
void connect_project_signals(Gtk::Window& main_window);

}  // namespace pq

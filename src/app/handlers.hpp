// The signal handlers and shared steps of the main window's commands. Each
// is defined beside the subsystem it belongs to; this header is the one
// place that names them all.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtkmm.h>

#include "app/windows.hpp"

namespace pq {

// Projects: lifecycle (src/projects/lifecycle.cpp). `data` is the BlankAll
// menu item for Blank All Fields; anything else means New Project.
void handle_new_project(Gtk::Widget* widget, const void* data);
void handle_set_default(Gtk::Widget* widget, Gtk::Window* main_window);
void handle_restore_defaults(Gtk::Widget* widget, Gtk::Window* main_window);

// Projects: file reader and writer (src/projects/project_file.cpp). The
// save is true when the file was written (the user has seen why not).
bool save_settings_file(Gtk::Widget* window, const std::string& name);
void load_settings_file(Gtk::Widget* window, const std::string& name);

// Projects: the unsaved-changes question (src/projects/unsaved.cpp).
// The fields are compared, as records, with what was last loaded or saved.
void remember_settings(Gtk::Window& main_window);
bool settings_changed(Gtk::Window& main_window);
// Runs `command` at once when nothing changed; otherwise asks whether to
// save first (Save, Discard, Cancel) and runs it after Save or Discard.
// Save saves to the current project, or opens the Save dialog, whose Save
// then runs the command.
void ask_before_losing_changes(Gtk::Window& main_window, std::function<void()> command);
// The command that waits for the Save dialog's Save, handed over once.
std::function<void()> take_command_waiting_for_save();

// Projects: Load and Save dialogs (src/projects/dialogs.cpp).
void handle_load_project(Gtk::Widget* widget, const std::string* name);
void handle_save_project(Gtk::Widget* widget);
void handle_open_project(Gtk::Widget* button, Gtk::Window* main_window);
void handle_delete_project(Gtk::Widget* button, Gtk::Window* main_window);
void handle_save_as(Gtk::Widget* button, Gtk::Window* main_window);

// Compiler: driver and Compiled! window (src/compiler/compile_driver.cpp).
void handle_compile(Gtk::Widget* widget, const std::string& argument);
bool handle_compile_icon(Gtk::Widget* widget, GdkEventButton* event);
void show_compiled_window(Gtk::Window* main_window);
Gtk::Window* build_compiledwindow();
void handle_open_output_dir();
void handle_open_readme();

// Compiler: the nine settings walks (src/compiler/walks.cpp).
void emit_generic_settings(Gtk::Window* main_window);
void emit_style_settings(Gtk::Window* main_window);
void emit_feedback_settings(Gtk::Window* main_window);
void emit_referral_settings(Gtk::Window* main_window);
void emit_maillist_settings(Gtk::Window* main_window);
void emit_search_settings(Gtk::Window* main_window);
void emit_msgboard_settings(Gtk::Window* main_window);
void emit_guestbook_settings(Gtk::Window* main_window);
void emit_login_settings(Gtk::Window* main_window);

// Compiler: file writers (src/compiler/writers.cpp). No path: std::nullopt.
void write_output_file(Gtk::Widget* widget, const std::optional<std::string>& path);
void write_support_file(Gtk::Window* main_window);

// Option check buttons, focus and clipboard (src/ui/options.cpp).
void handle_option_toggled(Gtk::Widget* widget, const std::string& key);
void handle_message_option_toggled(Gtk::Widget* widget, const std::string& key);
void handle_output_dir_toggled(Gtk::Widget* widget, const std::string& key);
void handle_field_focus(const std::string& field_name);
void handle_cut(Gtk::Widget* widget);
void handle_copy(Gtk::Widget* widget);
void handle_paste(Gtk::Widget* widget);

// Appearance and help (src/appearance/). The skin selector's length is the
// skin; the ToolTips item's state switches the main window's tips group.
void handle_skin(Gtk::Widget* widget, const std::string& selector);
void handle_tooltips(Gtk::CheckMenuItem* item);
void handle_preview_style(Gtk::Widget* button, Gtk::Window* main_window);
void handle_browse(Gtk::Widget* button, const std::string& key);
void handle_browse_ok(Gtk::Widget* button, Gtk::Window* selector);
Gtk::Window* build_BrowseDirWin();
void handle_manual(Gtk::Widget* widget);
Gtk::Window* build_pqHlpWin();
void handle_about(Gtk::Widget* widget);
Gtk::Window* build_abtwindow();
void handle_faq(Gtk::Widget* widget, Gtk::Window* main_window);
void handle_website(Gtk::Widget* widget, Gtk::Window* main_window);

// Each subsystem connects the main window's signals of its own handlers;
// build_pqMainWindow calls these once everything is built.
void connect_shell_signals(Gtk::Window& main_window);
void connect_option_signals(Gtk::Window& main_window);
void connect_compile_signals(Gtk::Window& main_window);
void connect_project_signals(Gtk::Window& main_window);
void connect_appearance_signals(Gtk::Window& main_window);

}  // namespace pq

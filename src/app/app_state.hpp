// The one process-wide state record. Settings are not kept here: they live
// in the widgets of the main window and are reached through widget_by_name.
#pragma once

#include <optional>
#include <string>

#include "app/core/script_kind.hpp"

namespace Gtk {
class Window;
class TextView;
}  // namespace Gtk

namespace pq {

// The command in progress. Commands that load, save or delete settings
// start only from Idle and end in it; the project loader and saver pick
// their file by it, and a compile holds Compile while it runs. LoadDefaults
// to RestoreDefaults and SetDefault are the lifecycle's, LoadProject and
// DeleteProject the Load dialog's, SaveRecords a named save's.
// CompileReadme and CompileEula name the support passes of a compile,
// which the core writes in one call without a mode of their own.
enum class OperationMode : int {
  Idle = 0,
  LoadDefaults = 1,
  LoadProject = 2,
  DeleteProject = 3,
  RestoreDefaults = 4,
  SetDefault = 5,
  SaveRecords = 6,
  Compile = 7,
  CompileReadme = 8,
  CompileEula = 9,
};

struct AppState {
  OperationMode mode = OperationMode::Idle;
  // Set by every alert; the steps after a failure test it and do nothing.
  bool abort = false;
  // Counts every alert shown. abort is cleared by the inner steps of some
  // commands; a command that must know whether anything failed on its way
  // (a save, a delete) compares this count before and after.
  unsigned long alerts_shown = 0;
  ScriptKind current_kind = ScriptKind::Feedback;
  int skin = 0;  // 0: no skin applied yet, 1..5 otherwise
  std::optional<std::string> project_name;
  // The buffer of header or record text. A compile and a save hand their
  // text from the core straight to the file, so it is never filled.
  std::optional<std::string> output;
  // Directory form (backslash separators) of the last compiled page's folder.
  std::string last_output_dir = "output";
  std::optional<std::string> focused_field;
  // The 41 records as last loaded or saved; the unsaved-changes question
  // compares the fields with them.
  std::optional<std::string> saved_settings;

  // Secondary windows: built on first use, hidden (never destroyed) on close.
  Gtk::Window* help_window = nullptr;
  Gtk::Window* save_window = nullptr;
  Gtk::Window* load_window = nullptr;
  Gtk::TextView* read_buffer = nullptr;  // hidden; entered as "datatemp"
  Gtk::Window* browse_window = nullptr;
  Gtk::Window* compiled_window = nullptr;
  Gtk::Window* about_window = nullptr;
};

AppState& app_state();

// Puts the record back to its start-up values. Secondary windows are
// forgotten, not destroyed: the caller owns their teardown (tests do).
void reset_app_state();

}  // namespace pq

// The commands that replace the whole set of settings without a project
// name: New Project, Blank All Fields, Set Current Default, Restore Defaults.
#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/windows.hpp"
#include "common/core/atomic_file.hpp"
#include "projects/core/project_name.hpp"
#include "projects/projects.hpp"

namespace pq {

namespace {

// Handlers get the emitting widget and, for some, the main window as user
// data; a button of a dialog reaches the main window only through the latter.
Gtk::Window* resolve_main_window(Gtk::Widget* widget, Gtk::Window* given) {
  return main_window_of(widget ? widget : given);
}

void end_without_project(Gtk::Window& main) {
  auto& st = app_state();
  st.project_name.reset();
  main.set_title(window_title(std::nullopt));
  st.abort = false;
  st.mode = OperationMode::Idle;
}

// `data` may be a menu item seen through any of its base classes.
bool is_blank_all_item(Gtk::Widget* widget, const void* data) {
  auto* item = dynamic_cast<Gtk::Widget*>(widget_by_name(widget, "BlankAll"));
  if (!item || !data) return false;
  return data == static_cast<const void*>(item) || data == dynamic_cast<const void*>(item) ||
         data == static_cast<const void*>(static_cast<Glib::Object*>(item));
}

}  // namespace

namespace {

// Copies the backup over the defaults file; the old defaults stay whole
// unless the copy is complete.
void restore_defaults_file() {
  constexpr const char* kSource = "ref/defaults.pqref.bak";
  constexpr const char* kTarget = "ref/defaults.pqref";
  const CopyOutcome outcome = copy_file_atomically(kSource, kTarget);
  if (outcome.source_open_failed) {
    show_alert(kSource, AlertKind::FileError);
  } else if (outcome.target_open_failed) {
    show_alert(kTarget, AlertKind::FileError);
  } else {
    if (outcome.read_error) show_alert(read_error_text(kSource), AlertKind::Standalone);
    if (outcome.write_error) show_alert(write_error_text(kTarget), AlertKind::Standalone);
  }
}

void new_project(Gtk::Window& main, bool blank_all) {
  auto& st = app_state();
  if (st.mode != OperationMode::Idle) return;
  st.mode = OperationMode::LoadDefaults;
  if (blank_all) {
    // The blank set over the fields; a named project stays current.
    load_settings_file(&main, "BlankAll");
    st.abort = false;
    st.mode = OperationMode::Idle;
    return;
  }
  load_settings_file(&main, "new");
  end_without_project(main);
}

void restore_defaults(Gtk::Window& main) {
  auto& st = app_state();
  if (st.mode != OperationMode::Idle && st.mode != OperationMode::RestoreDefaults) return;
  st.mode = OperationMode::RestoreDefaults;
  load_settings_file(&main, "restoreDefaults");
  if (!st.abort) restore_defaults_file();
  if (st.load_window) st.load_window->hide();
  end_without_project(main);
}

// The command runs later when the question is asked: it finds the main
// window again then.
void when_main_window(const std::function<void(Gtk::Window&)>& command) {
  if (Gtk::Window* main = main_window_of(nullptr)) command(*main);
}

}  // namespace

void handle_new_project(Gtk::Widget* widget, const void* data) {
  if (app_state().mode != OperationMode::Idle) return;
  Gtk::Window* main = resolve_main_window(widget, nullptr);
  if (!main) return;
  const bool blank_all = is_blank_all_item(widget, data);
  ask_before_losing_changes(
      *main, [blank_all] { when_main_window([blank_all](Gtk::Window& m) { new_project(m, blank_all); }); });
}

void handle_set_default(Gtk::Widget* widget, Gtk::Window* main_window) {
  auto& st = app_state();
  if (st.mode != OperationMode::Idle) return;
  Gtk::Window* main = resolve_main_window(widget, main_window);
  if (!main) return;
  st.mode = OperationMode::SetDefault;
  save_settings_file(main, "setDefault");
  if (st.save_window) st.save_window->hide();
  end_without_project(*main);
}

void handle_restore_defaults(Gtk::Widget* widget, Gtk::Window* main_window) {
  auto& st = app_state();
  if (st.mode != OperationMode::Idle && st.mode != OperationMode::RestoreDefaults) return;
  Gtk::Window* main = resolve_main_window(widget, main_window);
  if (!main) return;
  // The loader's own fallback runs inside another command: nothing to ask.
  if (st.mode == OperationMode::RestoreDefaults) {
    restore_defaults(*main);
    return;
  }
  ask_before_losing_changes(*main, [] { when_main_window(restore_defaults); });
}

}  // namespace pq

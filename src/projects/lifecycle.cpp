// The commands that replace the whole set of settings without a project
// name: New Project, Blank All Fields, Set Current Default, Restore Defaults.
#include "app/app_state.hpp"
#include "app/handlers.hpp"
#include "app/name_table.hpp"
#include "projects/core/project_name.hpp"

namespace pq {

namespace {

// Handlers get the emitting widget and, for some, the main window as user
// data; a button of a dialog reaches the main window only through the latter.
Gtk::Window* resolve_main_window(Gtk::Widget* widget, Gtk::Window* given) {
  if (auto* main = find_named<Gtk::Window>(widget, "pqMainWindow")) return main;
  return find_named<Gtk::Window>(given, "pqMainWindow");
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

void handle_new_project(Gtk::Widget* widget, const void* data) {
  auto& st = app_state();
  if (st.mode != OperationMode::Idle) return;
  Gtk::Window* main = resolve_main_window(widget, nullptr);
  if (!main) return;
  st.mode = OperationMode::LoadDefaults;
  if (is_blank_all_item(widget, data)) {
    // The blank set over the fields; a named project stays current.
    load_settings_file(main, "BlankAll");
    st.abort = false;
    st.mode = OperationMode::Idle;
    return;
  }
  load_settings_file(main, "new");
  end_without_project(*main);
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
  st.mode = OperationMode::RestoreDefaults;
  load_settings_file(main, "restoreDefaults");
  if (!st.abort) write_output_file(main, std::nullopt);
  if (st.load_window) st.load_window->hide();
  end_without_project(*main);
}

}  // namespace pq

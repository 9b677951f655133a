// The compile commands: one script with its support files, or all seven in
// a row, the settings read from the widgets once and written by the core's
// write_kind_files. Given a record file's path while a save mode is in
// force, the handler saves the settings there instead. Also the Compiled!
// window and the two commands that open what a compile wrote.
#include <optional>

#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/widget_values.hpp"
#include "app/windows.hpp"
#include "compiler/compiler.hpp"
#include "compiler/core/kind_files.hpp"
#include "projects/projects.hpp"

namespace pq {

namespace {

constexpr const char* kTemplatesRoot = "templates";

bool saving(OperationMode mode) {
  return mode == OperationMode::SetDefault || mode == OperationMode::SaveRecords;
}

void hide_compiled_window() {
  if (auto* window = app_state().compiled_window) window->hide();
}

// One kind into its page's folder: each file takes the place of the old
// one as soon as it is complete, and every failure is an alert in the
// order met. True when every file of the kind is in place.
bool compile_kind(ScriptKind kind, const SettingValues& values) {
  FileAlerts alerts;
  const KindFilesResult result =
      write_kind_files(kind, values, kTemplatesRoot, std::nullopt, CommitPolicy::EachFile, alerts);
  if (!result.stopped) app_state().last_output_dir = result.directory;
  for (const FileAlert& alert : alerts) show_alert(alert.text, alert.kind);
  return result.written;
}

}  // namespace

void handle_compile(Gtk::Widget* widget, const std::string& argument) {
  Gtk::Window* main = main_window_of(widget);
  if (!main) return;
  auto& state = app_state();

  if (argument == "compileall") {
    const MapSettingValues values = read_settings(main);
    state.mode = OperationMode::Compile;
    bool all_written = true;
    for (ScriptKind kind : kAllScriptKinds) {
      state.current_kind = kind;
      all_written = compile_kind(kind, values);
      if (!all_written) break;
    }
    state.mode = OperationMode::Idle;
    if (all_written) show_alert(" Project Compiled! ", AlertKind::Standalone);
    state.abort = false;
    return;
  }

  if (auto* lower = find_named<Gtk::Notebook>(main, "LowerNotebook")) {
    const int page = lower->get_current_page();
    if (is_valid_kind(page)) state.current_kind = static_cast<ScriptKind>(page);
  }
  if (saving(state.mode)) {
    // The argument is the record file's path; nothing is validated.
    write_settings_file(*main, argument, read_settings(main));
  } else {
    state.mode = OperationMode::Compile;
    // "Compiled!" only when every file of the compile is in place; a
    // failed file has said what is missing.
    if (compile_kind(state.current_kind, read_settings(main))) show_compiled_window(main);
  }
  state.abort = false;
  state.mode = OperationMode::Idle;
}

bool handle_compile_icon(Gtk::Widget* widget, GdkEventButton* /*event*/) {
  Gtk::Window* main = main_window_of(widget);
  if (main) handle_compile(main, "compile");
  return true;
}

Gtk::Window* build_compiledwindow() {
  const FramedWindow built =
      build_framed_window({"compiledwindow", "dun", "", false, WindowRole::Alert}, hide_window);
  Gtk::Window* window = built.window;
  name_for_screen_readers(*window, "Compiled!");
  const auto add = [window](Gtk::Widget* widget, const char* name) {
    enter_name(*window, name, *widget);
    return widget;
  };
  built.box->pack_start(*add(Gtk::manage(new Gtk::Label("Compiled!")), "dunlabel"));
  auto* hbox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  add(hbox, "dunhbox");
  hbox->set_homogeneous(false);
  built.box->pack_start(*hbox);
  hbox->pack_start(*add(Gtk::manage(new Gtk::Button(" Open Folder ")), "opendirbtn"));
  hbox->pack_start(*add(Gtk::manage(new Gtk::Button("Open Readme")), "openreadmebtn"));
  hbox->pack_start(*add(Gtk::manage(new Gtk::Button("Ok")), "cancbutton"));
  return window;
}

void show_compiled_window(Gtk::Window* /*main_window*/) {
  auto& state = app_state();
  if (!state.compiled_window) {
    Gtk::Window* window = build_compiledwindow();
    state.compiled_window = window;
    if (auto* ok = find_named<Gtk::Button>(window, "cancbutton")) {
      ok->signal_clicked().connect([window] { window->hide(); });
    }
    if (auto* open_dir = find_named<Gtk::Button>(window, "opendirbtn")) {
      open_dir->signal_clicked().connect([] { handle_open_output_dir(); });
    }
    if (auto* open_readme = find_named<Gtk::Button>(window, "openreadmebtn")) {
      open_readme->signal_clicked().connect([] { handle_open_readme(); });
    }
  }
  state.compiled_window->show_all();
  // Enter or Space dismisses the notice, as on an alert: the button a user
  // clicked last time (a folder or a browser to open) does not keep the
  // keyboard.
  if (auto* ok = find_named<Gtk::Button>(state.compiled_window, "cancbutton")) ok->grab_focus();
  state.compiled_window->present();
}

void handle_open_output_dir() {
  hide_compiled_window();
  open_with_desktop(app_state().last_output_dir);
}

void handle_open_readme() {
  const auto& state = app_state();
  const std::string readme =
      state.last_output_dir + std::string(file_name(state.current_kind)) + ".readme.html";
  hide_compiled_window();
  open_with_desktop(readme);
}

void connect_compile_signals(Gtk::Window& main_window) {
  for (ScriptKind kind : kAllScriptKinds) {
    if (auto* button =
            find_named<Gtk::Button>(&main_window, std::string(widget_prefix(kind)) + "QorvePerlBtn")) {
      button->signal_clicked().connect([button] { handle_compile(button, "compile"); });
    }
  }
  for (const auto& [name, argument] :
       {std::pair{"compile_project1", "compile"}, {"compile_project2", "compileall"}}) {
    if (auto* item = find_named<Gtk::MenuItem>(&main_window, name)) {
      const std::string arg = argument;
      item->signal_activate().connect([item, arg] { handle_compile(item, arg); });
    }
  }
  connect_icon_press(main_window, "CompileEbox",
                     [](Gtk::EventBox* icon, GdkEventButton* event) { handle_compile_icon(icon, event); });
  if (auto* item = find_named<Gtk::MenuItem>(&main_window, "open_output_dir")) {
    item->signal_activate().connect([] { handle_open_output_dir(); });
  }
}

}  // namespace pq

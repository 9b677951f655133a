// The compile driver: one script with its support files, all seven in a
// row, or (called by the project save) the records of every page. Also the
// Compiled! window and the two commands that open what a compile wrote.
#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/windows.hpp"
#include "compiler/compiler.hpp"

namespace pq {

namespace {

using PageWalk = void (*)(Gtk::Window*);
constexpr PageWalk kPageWalks[kScriptKindCount] = {
    emit_feedback_settings, emit_referral_settings,  emit_maillist_settings, emit_search_settings,
    emit_msgboard_settings, emit_guestbook_settings, emit_login_settings,
};

bool saving(OperationMode mode) {
  return mode == OperationMode::SetDefault || mode == OperationMode::SaveRecords;
}

void hide_compiled_window() {
  if (auto* window = app_state().compiled_window) window->hide();
}

}  // namespace

void handle_compile(Gtk::Widget* widget, const std::string& argument) {
  Gtk::Window* main = main_window_of(widget);
  if (!main) return;
  auto& state = app_state();

  if (argument == "compileall") {
    for (ScriptKind kind : kAllScriptKinds) {
      state.current_kind = kind;
      handle_compile(widget, "doall");
      if (state.abort) break;
    }
    if (!state.abort) show_alert(" Project Compiled! ", AlertKind::Standalone);
    state.abort = false;
    return;
  }

  const bool project_pass = argument == "doall";
  if (project_pass) {
    state.mode = OperationMode::Compile;
  } else {
    if (!saving(state.mode)) state.mode = OperationMode::Compile;
    if (auto* lower = find_named<Gtk::Notebook>(main, "LowerNotebook")) {
      const int page = lower->get_current_page();
      if (is_valid_kind(page)) state.current_kind = static_cast<ScriptKind>(page);
    }
  }

  emit_generic_settings(main);
  if (saving(state.mode)) {
    emit_style_settings(main);
    for (PageWalk walk : kPageWalks) walk(main);
    write_output_file(main, argument);
  } else if (state.mode == OperationMode::Compile && !state.abort) {
    emit_style_settings(main);
    kPageWalks[static_cast<int>(state.current_kind)](main);
    if (!state.abort) {
      // The support passes stand alone: one that fails does not stop the next.
      write_support_file(main);
      state.mode = OperationMode::CompileReadme;
      write_support_file(main);
      if (has_eula(state.current_kind)) {
        state.mode = OperationMode::CompileEula;
        write_support_file(main);
      }
      // "Compiled!" only when every file of the compile is in place; a
      // failed support pass has said what is missing.
      if (!project_pass && !state.abort) show_compiled_window(main);
    }
  }

  state.output.reset();
  if (!project_pass) state.abort = false;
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

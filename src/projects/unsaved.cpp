// The question asked before a command replaces settings that differ from
// what was last loaded or saved.
#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/widget_values.hpp"
#include "app/windows.hpp"
#include "projects/core/project_text.hpp"
#include "projects/projects.hpp"

namespace pq {

namespace {

// The settings as records, page by page: what a save would write, less the
// header (page, tooltips and skin are no fields).
std::string settings_text(Gtk::Window& main) {
  std::string text;
  for (const std::string& record : project_records(WidgetValues(&main))) {
    text += record;
    text += '\n';
  }
  return text;
}

// One question at a time; a second command while it is up takes the place
// of the first.
Gtk::Window* g_question = nullptr;
std::function<void()> g_asked_command;
std::function<void()> g_waiting_for_save;
sigc::connection g_main_gone;

void close_question() {
  if (!g_question) return;
  Gtk::Window* window = g_question;
  g_question = nullptr;
  g_main_gone.disconnect();
  window->hide();
  return_focus_to_origin(*window);
  Glib::signal_idle().connect_once([window] { delete window; });
}

void answer_save() {
  std::function<void()> command = std::move(g_asked_command);
  close_question();
  Gtk::Window* main = main_window_of(nullptr);
  if (!main || !command) return;
  auto& st = app_state();
  if (st.project_name) {
    if (save_settings_file(main, *st.project_name)) command();
    return;
  }
  g_waiting_for_save = std::move(command);
  handle_save_project(main);
}

void answer_discard() {
  std::function<void()> command = std::move(g_asked_command);
  close_question();
  if (command) command();
}

void answer_cancel() {
  g_asked_command = nullptr;
  close_question();
}

Gtk::Window* build_askwindow(Gtk::Window& main) {
  const FramedWindow built =
      build_framed_window({"askwindow", "ask", "Unsaved Changes..", true, WindowRole::Alert},
                          [](Gtk::Window&) { answer_cancel(); });
  Gtk::Window* window = built.window;
  const auto add = [window](auto* widget, const char* name) {
    enter_name(*window, name, *widget);
    return widget;
  };
  auto* label = add(Gtk::manage(new Gtk::Label("The settings have changed since they\nwere last loaded or "
                                               "saved.\nSave them first?")),
                    "asklabel");
  label->set_justify(Gtk::JUSTIFY_CENTER);
  built.box->pack_start(*label, Gtk::PACK_SHRINK);
  auto* hbox = add(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4)), "askhbox");
  hbox->set_homogeneous(true);
  auto* save = add(Gtk::manage(new Gtk::Button("Save")), "asksave");
  auto* discard = add(Gtk::manage(new Gtk::Button("Discard")), "askdiscard");
  auto* cancel = add(Gtk::manage(new Gtk::Button("Cancel")), "askcancel");
  hbox->pack_start(*save);
  hbox->pack_start(*discard);
  hbox->pack_start(*cancel);
  built.box->pack_start(*hbox, Gtk::PACK_SHRINK);
  save->signal_clicked().connect([] { answer_save(); });
  discard->signal_clicked().connect([] { answer_discard(); });
  cancel->signal_clicked().connect([] { answer_cancel(); });
  set_default_button(*window, *save, nullptr);
  // The commands it would run belong to this main window.
  g_main_gone = main.signal_hide().connect([] { answer_cancel(); });
  return window;
}

}  // namespace

void remember_settings(Gtk::Window& main_window) { app_state().saved_settings = settings_text(main_window); }

bool settings_changed(Gtk::Window& main_window) {
  const auto& saved = app_state().saved_settings;
  return saved && *saved != settings_text(main_window);
}

void ask_before_losing_changes(Gtk::Window& main_window, std::function<void()> command) {
  if (!settings_changed(main_window)) {
    command();
    return;
  }
  g_asked_command = std::move(command);
  if (!g_question) g_question = build_askwindow(main_window);
  if (!g_question->get_visible()) note_focus_origin(*g_question);
  g_question->show_all();
  g_question->present();
  if (auto* save = find_named<Gtk::Button>(g_question, "asksave")) save->grab_focus();
}

std::function<void()> take_command_waiting_for_save() {
  std::function<void()> command = std::move(g_waiting_for_save);
  g_waiting_for_save = nullptr;
  return command;
}

}  // namespace pq

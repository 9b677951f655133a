// The Load and Save dialogs for named projects under proj/, and the main
// window's project commands.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/windows.hpp"
#include "projects/core/project_list.hpp"
#include "projects/core/project_name.hpp"
#include "projects/projects.hpp"

namespace pq {

namespace {

constexpr const char* kDefaultsTip =
    "Refers to the settings which load on startup or when you press the 'New Project' button.";

template <class W>
W* named(Gtk::Window& window, W* widget, const std::string& name) {
  enter_name(window, name, *widget);
  return widget;
}

// What the Load dialog listed last: the entries' own bytes behind the names
// it shows.
std::vector<ListedProject>& listed_projects() {
  static std::vector<ListedProject> listed;
  return listed;
}

Gtk::Window* build_opnwindow() {
  const FramedWindowLook look{"opnwindow", "opn", "Load Project..", true};
  const FramedWindow built = build_framed_window(look, hide_window);
  Gtk::Window* window = built.window;
  auto tips = TooltipsGroup::create();
  enter_name(*window, "tooltips", *tips.operator->());
  Gtk::Box* vbox = built.box;

  vbox->pack_start(*named(*window, Gtk::manage(new Gtk::Label("Choose a Project to Open")), "opnlabel"),
                   Gtk::PACK_SHRINK);
  auto* combo = named(*window, Gtk::manage(new Gtk::ComboBoxText(true)), "opncombo");
  label_for_screen_readers(*combo, *find_named<Gtk::Label>(window, "opnlabel"));
  combo->get_entry()->set_text(std::string(kNoSavedProjects));
  vbox->pack_start(*combo, Gtk::PACK_SHRINK);

  auto* hbox = named(*window, Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4)), "opnhbox");
  hbox->set_homogeneous(true);
  hbox->pack_start(*named(*window, Gtk::manage(new Gtk::Button("Cancel")), "canclbutton"));
  hbox->pack_start(*named(*window, Gtk::manage(new Gtk::Button("Delete")), "delbutton"));
  auto* open = named(*window, Gtk::manage(new Gtk::Button(" Open ")), "opnbutton");
  hbox->pack_start(*open);
  vbox->pack_start(*hbox, Gtk::PACK_SHRINK);
  set_default_button(*window, *open, combo->get_entry());

  auto* restore = named(*window, Gtk::manage(new Gtk::Button("Restore Defaults")), "getdflt");
  tips->set_tip(*restore, kDefaultsTip);
  vbox->pack_start(*restore, Gtk::PACK_SHRINK);
  return window;
}

Gtk::Window* build_savwindow() {
  const FramedWindowLook look{"savwindow", "sav", "Save Project As..", true};
  const FramedWindow built = build_framed_window(look, hide_window);
  Gtk::Window* window = built.window;
  auto tips = TooltipsGroup::create();
  enter_name(*window, "tooltips", *tips.operator->());
  Gtk::Box* vbox = built.box;

  vbox->pack_start(*named(*window, Gtk::manage(new Gtk::Label("Choose a Name for Your Project")), "savlabel"),
                   Gtk::PACK_SHRINK);
  auto* entry = named(*window, Gtk::manage(new Gtk::Entry), "saventry");
  label_for_screen_readers(*entry, *find_named<Gtk::Label>(window, "savlabel"));
  vbox->pack_start(*entry, Gtk::PACK_SHRINK);

  auto* hbox = named(*window, Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4)), "savhbox");
  hbox->set_homogeneous(true);
  hbox->pack_start(*named(*window, Gtk::manage(new Gtk::Button("Cancel")), "cancbutton"));
  auto* save = named(*window, Gtk::manage(new Gtk::Button(" Save ")), "savbutton");
  hbox->pack_start(*save);
  vbox->pack_start(*hbox, Gtk::PACK_SHRINK);
  set_default_button(*window, *save, entry);

  auto* set_default = named(*window, Gtk::manage(new Gtk::Button("Set Current Default")), "setdflt");
  tips->set_tip(*set_default, kDefaultsTip);
  vbox->pack_start(*set_default, Gtk::PACK_SHRINK);
  return window;
}

void connect_load_dialog(Gtk::Window& dialog, Gtk::Window* main) {
  if (auto* b = find_named<Gtk::Button>(&dialog, "opnbutton")) {
    b->signal_clicked().connect([b, main] { handle_open_project(b, main); });
  }
  if (auto* b = find_named<Gtk::Button>(&dialog, "delbutton")) {
    b->signal_clicked().connect([b, main] { handle_delete_project(b, main); });
  }
  if (auto* b = find_named<Gtk::Button>(&dialog, "getdflt")) {
    b->signal_clicked().connect([b, main] { handle_restore_defaults(b, main); });
  }
  if (auto* b = find_named<Gtk::Button>(&dialog, "canclbutton")) {
    b->signal_clicked().connect([&dialog] { dialog.hide(); });
  }
}

void connect_save_dialog(Gtk::Window& dialog, Gtk::Window* main) {
  if (auto* b = find_named<Gtk::Button>(&dialog, "savbutton")) {
    b->signal_clicked().connect([b, main] { handle_save_as(b, main); });
  }
  if (auto* b = find_named<Gtk::Button>(&dialog, "setdflt")) {
    b->signal_clicked().connect([b, main] { handle_set_default(b, main); });
  }
  if (auto* b = find_named<Gtk::Button>(&dialog, "cancbutton")) {
    b->signal_clicked().connect([&dialog] { dialog.hide(); });
  }
  // A command that waited for this dialog's Save is dropped when the dialog
  // goes away any other way.
  dialog.signal_hide().connect([] { take_command_waiting_for_save(); });
}

// The regular files of proj/, sorted by name; a folder that cannot be read
// gives the alert and no names.
std::vector<ListedProject> list_projects() {
  auto listed = list_project_folder("proj");
  if (!listed) {
    show_alert("Can't read project Directory:\nproj/", AlertKind::Standalone);
    return {};
  }
  return std::move(*listed);
}

std::string selected_project(Gtk::Widget* button) {
  auto* combo = find_named<Gtk::ComboBox>(button, "opncombo");
  if (!combo || !combo->get_has_entry()) return {};
  return combo->get_entry()->get_text();
}

void show_and_focus(Gtk::Window& dialog, Gtk::Widget* focus) {
  dialog.show_all();
  dialog.present();
  if (focus) focus->grab_focus();
}

}  // namespace

void handle_load_project(Gtk::Widget* widget, const std::string* name) {
  auto& st = app_state();
  Gtk::Window* main = main_window_of(widget);
  if (!main) return;
  if (!st.load_window) {
    st.load_window = build_opnwindow();
    connect_load_dialog(*st.load_window, main);
  }
  if (st.mode == OperationMode::DeleteProject && name) {
    const std::string file = project_file_name(listed_projects(), *name);
    const auto path = project_file_path(file);
    if (path && ::unlink(path->c_str()) != 0) {
      show_alert("Unable to delete file\nproj/" + *name + "\nPlease remove manually\nif it exists.",
                 AlertKind::Standalone);
    }
  }
  listed_projects() = list_projects();
  const std::vector<ListedProject>& listed = listed_projects();
  if (st.mode == OperationMode::DeleteProject && listed.empty()) {
    st.load_window->hide();
    st.abort = false;
    return;
  }
  auto* combo = find_named<Gtk::ComboBoxText>(st.load_window, "opncombo");
  if (combo) {
    combo->remove_all();
    if (listed.empty()) combo->append(std::string(kNoSavedProjects));
    for (const ListedProject& project : listed) combo->append(project.shown);
    combo->set_active(0);
  }
  show_and_focus(*st.load_window, combo && combo->get_has_entry() ? combo->get_entry() : nullptr);
  st.abort = false;
}

namespace {

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void open_project(Gtk::Window& main, const std::string& shown) {
  auto& st = app_state();
  if (st.mode != OperationMode::Idle) return;
  st.mode = OperationMode::LoadProject;
  if (st.load_window) st.load_window->hide();
  const std::string file = project_file_name(listed_projects(), shown);
  load_settings_file(&main, file);
  st.abort = false;
  st.mode = OperationMode::Idle;
}

}  // namespace

void handle_open_project(Gtk::Widget* button, Gtk::Window* main_window) {
  auto& st = app_state();
  Gtk::Window* main = main_window ? main_window : main_window_of(button);
  if (!main) return;
  const std::string name = selected_project(button);
  if (name.empty() || name == kNoSavedProjects) {
    show_alert("No Project Selected!", AlertKind::Standalone);
    st.abort = false;
    return;
  }
  if (!stays_in_project_dir(name)) {
    show_alert(name_problem_message(NameProblem::Forbidden), AlertKind::Standalone);
    st.abort = false;
    return;
  }
  if (st.mode == OperationMode::DeleteProject) {
    const auto path = project_file_path(project_file_name(listed_projects(), name));
    const bool existed = path && file_exists(*path);
    const bool current = st.project_name && trim_blanks(*st.project_name) == trim_blanks(name);
    handle_load_project(main, &name);
    // Only a file that is really gone takes the title with it. The name
    // stays, so that the Save dialog still offers it.
    if (current && existed && !file_exists(*path)) main->set_title(window_title(std::nullopt));
    return;
  }
  if (st.mode != OperationMode::Idle) return;
  ask_before_losing_changes(*main, [name] {
    if (Gtk::Window* m = main_window_of(nullptr)) open_project(*m, name);
  });
}

void handle_delete_project(Gtk::Widget* button, Gtk::Window* main_window) {
  auto& st = app_state();
  if (st.mode != OperationMode::Idle) return;
  st.mode = OperationMode::DeleteProject;
  handle_open_project(button, main_window);
  st.abort = false;
  st.mode = OperationMode::Idle;
}

void handle_save_project(Gtk::Widget* widget) {
  auto& st = app_state();
  Gtk::Window* main = main_window_of(widget);
  if (!main) return;
  if (!st.save_window) {
    st.save_window = build_savwindow();
    connect_save_dialog(*st.save_window, main);
  }
  auto* entry = find_named<Gtk::Entry>(st.save_window, "saventry");
  if (entry && st.project_name) entry->set_text(*st.project_name);
  show_and_focus(*st.save_window, entry);
}

void handle_save_as(Gtk::Widget* button, Gtk::Window* main_window) {
  auto& st = app_state();
  if (st.mode != OperationMode::Idle) return;
  Gtk::Window* main = main_window ? main_window : main_window_of(button);
  auto* entry = find_named<Gtk::Entry>(button, "saventry");
  if (!main || !entry) return;
  const std::string name = entry->get_text();
  if (const NameProblem problem = check_project_name(name); problem != NameProblem::None) {
    show_alert(name_problem_message(problem), AlertKind::Standalone);
    st.abort = false;
    return;
  }
  // The title and the project change only when the file was written; a
  // failed save has shown why and leaves the dialog open to retry.
  if (!save_settings_file(main, name)) {
    st.abort = false;
    return;
  }
  std::function<void()> waiting = take_command_waiting_for_save();
  if (st.save_window) st.save_window->hide();
  st.project_name = name;
  main->set_title(window_title(st.project_name));
  st.abort = false;
  if (waiting) waiting();
}

void connect_project_signals(Gtk::Window& main_window) {
  Gtk::Window* main = &main_window;
  if (auto* item = find_named<Gtk::MenuItem>(main, "NewProjectMenu")) {
    item->signal_activate().connect([item] { handle_new_project(item, nullptr); });
  }
  if (auto* item = find_named<Gtk::MenuItem>(main, "BlankAll")) {
    item->signal_activate().connect([item] { handle_new_project(item, static_cast<Gtk::Widget*>(item)); });
  }
  if (auto* item = find_named<Gtk::MenuItem>(main, "SetDefault")) {
    item->signal_activate().connect([item, main] { handle_set_default(item, main); });
  }
  if (auto* item = find_named<Gtk::MenuItem>(main, "ResetDefaults")) {
    item->signal_activate().connect([item, main] { handle_restore_defaults(item, main); });
  }
  if (auto* item = find_named<Gtk::MenuItem>(main, "open_project1")) {
    item->signal_activate().connect([item] { handle_load_project(item, nullptr); });
  }
  if (auto* item = find_named<Gtk::MenuItem>(main, "save_project1")) {
    item->signal_activate().connect([item] { handle_save_project(item); });
  }
  // Toolbar icons act on any mouse button, on the press.
  connect_icon_press(*main, "NewProjEbox",
                     [](Gtk::EventBox* icon, GdkEventButton* event) { handle_new_project(icon, event); });
  connect_icon_press(*main, "OpenProjEbox",
                     [](Gtk::EventBox* icon, GdkEventButton*) { handle_load_project(icon, nullptr); });
  connect_icon_press(*main, "SaveProjEbox",
                     [](Gtk::EventBox* icon, GdkEventButton*) { handle_save_project(icon); });
}

}  // namespace pq

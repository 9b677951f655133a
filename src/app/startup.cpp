// SPDX-License-Identifier: MIT
#include <filesystem>
#include <system_error>

#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/windows.hpp"
#include "projects/projects.hpp"
#include "ui/main_window.hpp"

namespace pq {

void handle_exit() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

namespace {

// Exit, the Exit icon and the window manager's close: the loop ends once
// unsaved changes are saved or let go.
void request_exit(Gtk::Window& main) {
  ask_before_losing_changes(main, [] { handle_exit(); });
}

// Alerts met while the defaults loaded were shown before the main window,
// which would otherwise cover them.
void bring_alerts_to_front(Gtk::Window& main_window) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    if (window != &main_window && window->get_visible() && widget_by_name(window, "errwindow") == window)
      window->present();
  }
}

}  // namespace

void set_program_icon(const std::vector<std::filesystem::path>& icon_dirs) {
  auto theme = Gtk::IconTheme::get_default();
  std::error_code ec;
  for (const auto& dir : icon_dirs) {
    if (std::filesystem::is_directory(dir / "hicolor", ec)) theme->append_search_path(dir.string());
  }
  Gtk::Window::set_default_icon_name("perl-qorver");
}

std::vector<std::filesystem::path> icon_dirs_beside_program() {
  std::error_code ec;
  const auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) return {};
  return {dir / "icons", dir.parent_path().parent_path() / "share" / "icons"};
}

Gtk::Window* start_up() {
  set_program_icon(icon_dirs_beside_program());
  Gtk::Window* main_window = build_pqMainWindow();
  handle_new_project(main_window, "LoadDflts");

  auto* feedback_dir_chk = find_named<Gtk::Widget>(main_window, "FeedbackOpDirChk");
  auto* site_name = find_named<Gtk::Widget>(main_window, "SiteNameTxt");
  if (feedback_dir_chk) feedback_dir_chk->grab_focus();
  main_window->show();
  bring_alerts_to_front(*main_window);
  if (site_name) site_name->grab_focus();
  // What the unsaved-changes question compares with, even when no defaults
  // file could be loaded.
  if (!app_state().saved_settings) remember_settings(*main_window);
  return main_window;
}

void connect_shell_signals(Gtk::Window& main_window) {
  g_signal_connect(main_window.gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { handle_exit(); }),
                   nullptr);
  // The main window belongs to main(), and gtkmm only hides such a window
  // when the window manager closes it: "destroy" would come with the delete
  // after the loop, so the close request ends the loop itself.
  Gtk::Window* main = &main_window;
  main_window.signal_delete_event().connect([main](GdkEventAny*) {
    request_exit(*main);
    return true;
  });
  if (auto* item = find_named<Gtk::MenuItem>(main, "exit1")) {
    item->signal_activate().connect([main] { request_exit(*main); });
  }
  connect_icon_press(main_window, "ExitEbox",
                     [main](Gtk::EventBox*, GdkEventButton*) { request_exit(*main); });
}

}  // namespace pq

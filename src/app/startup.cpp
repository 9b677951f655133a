#include "app/app_state.hpp"
#include "app/handlers.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "ui/main_window.hpp"

namespace pq {

void handle_exit() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

Gtk::Window* start_up() {
  Gtk::Window* main_window = build_pqMainWindow();
  handle_new_project(main_window, "LoadDflts");

  auto* feedback_dir_chk = find_named<Gtk::Widget>(main_window, "FeedbackOpDirChk");
  auto* site_name = find_named<Gtk::Widget>(main_window, "SiteNameTxt");
  if (feedback_dir_chk) feedback_dir_chk->grab_focus();
  main_window->show();
  if (site_name) site_name->grab_focus();
  return main_window;
}

}  // namespace pq

namespace pq {

void connect_shell_signals(Gtk::Window& main_window) {
  g_signal_connect(main_window.gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { handle_exit(); }),
                   nullptr);
  if (auto* item = find_named<Gtk::MenuItem>(&main_window, "exit1")) {
    item->signal_activate().connect([] { handle_exit(); });
  }
  if (auto* icon = find_named<Gtk::EventBox>(&main_window, "ExitEbox")) {
    icon->signal_button_press_event().connect([](GdkEventButton*) {
      handle_exit();
      return true;
    });
  }
}

}  // namespace pq

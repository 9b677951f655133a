#include "app/app_state.hpp"
#include "app/handlers.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "ui/main_window.hpp"

namespace pq {

void handle_exit() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

namespace {

// Alerts met while the defaults loaded were shown before the main window,
// which would otherwise cover them.
void bring_alerts_to_front(Gtk::Window& main_window) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    if (window != &main_window && window->get_visible() && widget_by_name(window, "errwindow") == window)
      window->present();
  }
}

}  // namespace

Gtk::Window* start_up() {
  Gtk::Window* main_window = build_pqMainWindow();
  handle_new_project(main_window, "LoadDflts");

  auto* feedback_dir_chk = find_named<Gtk::Widget>(main_window, "FeedbackOpDirChk");
  auto* site_name = find_named<Gtk::Widget>(main_window, "SiteNameTxt");
  if (feedback_dir_chk) feedback_dir_chk->grab_focus();
  main_window->show();
  bring_alerts_to_front(*main_window);
  if (site_name) site_name->grab_focus();
  return main_window;
}

void connect_icon_press(Gtk::Window& main_window, const char* name,
                        const std::function<void(Gtk::EventBox*, GdkEventButton*)>& command) {
  auto* icon = find_named<Gtk::EventBox>(&main_window, name);
  if (!icon) return;
  icon->signal_button_press_event().connect(
      [icon, command](GdkEventButton* event) {
        if (event->type == GDK_BUTTON_PRESS) command(icon, event);
        return true;
      },
      false);
}

void connect_shell_signals(Gtk::Window& main_window) {
  g_signal_connect(main_window.gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { handle_exit(); }),
                   nullptr);
  // The main window belongs to main(), and gtkmm only hides such a window
  // when the window manager closes it: "destroy" would come with the delete
  // after the loop, so the close request ends the loop itself.
  main_window.signal_delete_event().connect([](GdkEventAny*) {
    handle_exit();
    return false;
  });
  if (auto* item = find_named<Gtk::MenuItem>(&main_window, "exit1")) {
    item->signal_activate().connect([] { handle_exit(); });
  }
  connect_icon_press(main_window, "ExitEbox", [](Gtk::EventBox*, GdkEventButton*) { handle_exit(); });
}

}  // namespace pq

#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/windows.hpp"

namespace pq {
namespace {

// Hides the alert at once and deletes it from the main loop, outside the
// signal emission that asked for it.
void dismiss_alert(Gtk::Window& window) {
  if (window.get_data("pq-closing")) return;
  window.set_data("pq-closing", &window);
  window.hide();
  return_focus_to_origin(window);
  Gtk::Window* doomed = &window;
  Glib::signal_idle().connect_once([doomed] { delete doomed; });
}

}  // namespace

Gtk::Window* show_alert(const std::string& text, AlertKind kind) {
  // The window deletes itself; nothing else keeps a handle to it.
  const FramedWindow built =
      build_framed_window({"errwindow", "", "Alert..", false, WindowRole::Alert}, dismiss_alert);
  Gtk::Window* window = built.window;
  note_focus_origin(*window);

  // The text goes in as plain text, never as markup or a format.
  auto* label = Gtk::manage(new Gtk::Label(compose_alert_text(text, kind)));
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_use_markup(false);
  label->set_use_underline(false);
  auto* close = Gtk::manage(new Gtk::Button("Close"));
  enter_name(*window, "clsbtn", *close);
  built.box->pack_start(*label, false, false, 0);
  built.box->pack_start(*close, false, false, 0);
  close->signal_clicked().connect([window] { dismiss_alert(*window); });

  window->show_all();
  window->present();
  close->grab_focus();
  auto& state = app_state();
  state.abort = true;
  ++state.alerts_shown;
  return window;
}

}  // namespace pq

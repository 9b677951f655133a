#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"

namespace pq {
namespace {

// Hides the alert at once and deletes it from the main loop, outside the
// signal emission that asked for it.
void dismiss_alert(Gtk::Window* window) {
  if (window->get_data("pq-closing")) return;
  window->set_data("pq-closing", window);
  window->hide();
  Glib::signal_idle().connect_once([window] { delete window; });
}

}  // namespace

Gtk::Window* show_alert(const std::string& text, AlertKind kind) {
  // An undecorated top-level window rather than a pop-up: GTK 3 pop-ups
  // cannot take the keyboard focus, and Close must hold it.
  auto* window = new Gtk::Window(Gtk::WINDOW_TOPLEVEL);
  window->set_decorated(false);
  window->set_position(Gtk::WIN_POS_CENTER);
  window->set_resizable(false);
  window->set_title("Alert..");
  enter_name(*window, "errwindow", *window);

  auto* outer = Gtk::manage(new Gtk::Frame());
  outer->set_shadow_type(Gtk::SHADOW_ETCHED_OUT);
  auto* frame = Gtk::manage(new Gtk::Frame("Alert.."));
  frame->set_shadow_type(Gtk::SHADOW_ETCHED_OUT);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  // The text goes in as plain text, never as markup or a format.
  auto* label = Gtk::manage(new Gtk::Label(compose_alert_text(text, kind)));
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_use_markup(false);
  label->set_use_underline(false);
  auto* close = Gtk::manage(new Gtk::Button("Close"));
  enter_name(*window, "clsbtn", *close);

  box->pack_start(*label, false, false, 0);
  box->pack_start(*close, false, false, 0);
  frame->add(*box);
  outer->add(*frame);
  window->add(*outer);

  // The window deletes itself; nothing else keeps a handle to it.
  close->signal_clicked().connect([window] { dismiss_alert(window); });
  window->signal_delete_event().connect([window](GdkEventAny*) {
    dismiss_alert(window);
    return true;
  });

  window->show_all();
  window->present();
  close->grab_focus();
  app_state().abort = true;
  return window;
}

}  // namespace pq

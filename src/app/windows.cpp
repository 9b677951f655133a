#include "app/windows.hpp"

#include "app/name_table.hpp"

namespace pq {

Gtk::Window* main_window_of(Gtk::Widget* from) {
  if (from) {
    if (auto* main = find_named<Gtk::Window>(from, "pqMainWindow")) return main;
  }
  Gtk::Window* found = nullptr;
  GList* list = gtk_window_list_toplevels();
  for (GList* l = list; l && !found; l = l->next) {
    Gtk::Window* window = Glib::wrap(GTK_WINDOW(l->data));
    if (window && widget_by_name(window, "pqMainWindow") == window) found = window;
  }
  g_list_free(list);
  return found;
}

void note_focus_origin(Gtk::Window& window) {
  Gtk::Window* origin = nullptr;
  for (Gtk::Window* shown : Gtk::Window::list_toplevels()) {
    if (shown != &window && shown->get_visible() && shown->property_is_active()) origin = shown;
  }
  window.set_data("pq-focus-origin", origin);
}

void return_focus_to_origin(Gtk::Window& window) {
  auto* origin = static_cast<Gtk::Window*>(window.get_data("pq-focus-origin"));
  window.set_data("pq-focus-origin", nullptr);
  if (!origin) return;
  // It may have been deleted (another alert) in the meantime.
  for (Gtk::Window* shown : Gtk::Window::list_toplevels()) {
    if (shown == origin) {
      if (shown->get_visible()) shown->present();
      return;
    }
  }
}

void hide_window(Gtk::Window& window) { window.hide(); }

FramedWindow build_framed_window(const FramedWindowLook& look, std::function<void(Gtk::Window&)> on_close) {
  auto* window = new Gtk::Window(Gtk::WINDOW_TOPLEVEL);
  enter_name(*window, look.name, *window);
  window->set_decorated(false);
  window->set_resizable(false);
  window->set_skip_taskbar_hint(true);
  window->set_skip_pager_hint(true);
  if (!look.frame_label.empty()) window->set_title(look.frame_label);
  set_window_role(*window, look.role);
  if (Gtk::Window* main = main_window_of(nullptr)) {
    window->set_transient_for(*main);
    window->set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  } else {
    window->set_position(Gtk::WIN_POS_CENTER);
  }

  const auto part = [&](Gtk::Widget* widget, const char* suffix) {
    if (!look.part_prefix.empty()) enter_name(*window, look.part_prefix + suffix, *widget);
  };
  auto* outer = Gtk::manage(new Gtk::Frame);
  part(outer, "outerFrame");
  outer->set_shadow_type(Gtk::SHADOW_ETCHED_OUT);
  window->add(*outer);
  auto* frame = Gtk::manage(look.frame_label.empty() ? new Gtk::Frame : new Gtk::Frame(look.frame_label));
  part(frame, "Frame");
  frame->set_shadow_type(Gtk::SHADOW_ETCHED_OUT);
  outer->add(*frame);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, look.roomy ? 4 : 0));
  part(box, "vbox");
  box->set_homogeneous(false);
  if (look.roomy) {
    frame->set_border_width(4);
    box->set_border_width(6);
  }
  frame->add(*box);

  window->signal_delete_event().connect([window, on_close](GdkEventAny*) {
    on_close(*window);
    return true;
  });
  window->signal_key_press_event().connect(
      [window, on_close](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        on_close(*window);
        return true;
      },
      false);
  return {window, box};
}

void set_default_button(Gtk::Window& window, Gtk::Button& button, Gtk::Entry* entry) {
  button.set_can_default(true);
  window.set_default(button);
  if (entry) entry->set_activates_default(true);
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
  // From the keyboard, as a button is pressed: no mouse event to pass on.
  icon->signal_key_press_event().connect(
      [icon, command](GdkEventKey* event) {
        switch (event->keyval) {
          case GDK_KEY_Return:
          case GDK_KEY_KP_Enter:
          case GDK_KEY_ISO_Enter:
          case GDK_KEY_space:
          case GDK_KEY_KP_Space:
            command(icon, nullptr);
            return true;
          default:
            return false;
        }
      },
      false);
}

}  // namespace pq

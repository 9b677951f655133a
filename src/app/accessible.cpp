#include "app/accessible.hpp"

namespace pq {
namespace {

std::string without_padding(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

void link(AtkObject* control, AtkObject* caption, const std::string& name) {
  if (!control || !caption) return;
  atk_object_set_name(control, name.c_str());
  atk_object_add_relationship(control, ATK_RELATION_LABELLED_BY, caption);
  atk_object_add_relationship(caption, ATK_RELATION_LABEL_FOR, control);
}

}  // namespace

void label_for_screen_readers(Gtk::Widget& control, Gtk::Label& caption) {
  const std::string name = without_padding(caption.get_text());
  AtkObject* label = gtk_widget_get_accessible(GTK_WIDGET(caption.gobj()));
  link(gtk_widget_get_accessible(control.gobj()), label, name);
  // A combo box's list and, where it has one, its entry are parts of their
  // own that a screen reader reaches.
  if (auto* combo = dynamic_cast<Gtk::ComboBox*>(&control)) {
    link(gtk_combo_box_get_popup_accessible(combo->gobj()), label, name);
    if (Gtk::Entry* entry = combo->get_has_entry() ? combo->get_entry() : nullptr)
      link(gtk_widget_get_accessible(GTK_WIDGET(entry->gobj())), label, name);
  }
}

void name_for_screen_readers(Gtk::Widget& control, const std::string& name) {
  atk_object_set_name(gtk_widget_get_accessible(control.gobj()), name.c_str());
}

void present_icon_as_button(Gtk::EventBox& icon, const std::string& name) {
  icon.set_can_focus(true);
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(icon.gobj()));
  atk_object_set_name(accessible, name.c_str());
  atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
  icon.signal_draw().connect(
      [&icon](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (icon.has_visible_focus()) {
          gtk_render_focus(icon.get_style_context()->gobj(), cr->cobj(), 0, 0, icon.get_allocated_width(),
                           icon.get_allocated_height());
        }
        return false;
      },
      true);
}

void set_window_role(Gtk::Window& window, WindowRole role) {
  atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(window.gobj())),
                      role == WindowRole::Alert ? ATK_ROLE_ALERT : ATK_ROLE_DIALOG);
}

}  // namespace pq

#include "app/widget_values.hpp"

#include "app/name_table.hpp"

namespace pq {

std::string WidgetValues::text(std::string_view widget_name) const {
  Glib::Object* object = widget_by_name(window_, widget_name);
  if (auto* entry = dynamic_cast<Gtk::Entry*>(object)) return entry->get_text();
  if (auto* view = dynamic_cast<Gtk::TextView*>(object)) {
    auto buffer = view->get_buffer();
    return buffer->get_text(buffer->begin(), buffer->end(), true);
  }
  if (auto* combo = dynamic_cast<Gtk::ComboBox*>(object)) {
    if (combo->get_has_entry()) {
      if (Gtk::Entry* entry = combo->get_entry()) return entry->get_text();
    }
    if (auto* text_combo = dynamic_cast<Gtk::ComboBoxText*>(combo)) return text_combo->get_active_text();
  }
  return {};
}

bool WidgetValues::active(std::string_view widget_name) const {
  Glib::Object* object = widget_by_name(window_, widget_name);
  if (auto* button = dynamic_cast<Gtk::ToggleButton*>(object)) return button->get_active();
  if (auto* item = dynamic_cast<Gtk::CheckMenuItem*>(object)) return item->get_active();
  return false;
}

MapSettingValues read_settings(Gtk::Widget* window) {
  const WidgetValues widgets(window);
  MapSettingValues values;
  for (const CatalogueEntry& entry : settings_catalogue()) {
    if (entry.has_value_widget())
      values.set_text(entry.value_widget_name(), widgets.text(entry.value_widget_name()));
    if (entry.has_check())
      values.set_active(entry.check_widget_name(), widgets.active(entry.check_widget_name()));
  }
  return values;
}

}  // namespace pq

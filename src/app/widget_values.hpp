// The settings as the main window's widgets hold them, read by name: what a
// compile, a save, the unsaved-changes question and Preview Style read.
#pragma once

#include <gtkmm.h>

#include "common/core/catalogue.hpp"

namespace pq {

class WidgetValues : public SettingValues {
 public:
  explicit WidgetValues(Gtk::Widget* window) : window_(window) {}

  // An entry's text, a text box's whole text, or the text of a combo's
  // entry; "" for a name that is missing or names another kind of widget.
  std::string text(std::string_view widget_name) const override;
  // A check button's or check menu item's state.
  bool active(std::string_view widget_name) const override;

 private:
  Gtk::Widget* window_;
};

// Every setting of the catalogue, read from the widgets once: the values a
// compile or a save works from, whatever the widgets do meanwhile.
MapSettingValues read_settings(Gtk::Widget* window);

}  // namespace pq

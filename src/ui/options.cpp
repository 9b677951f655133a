// SPDX-License-Identifier: MIT
// The option check buttons that unlock optional fields, the record of the
// last focused field, and Cut, Copy and Paste on that field.
#include <string>

#include <gtkmm.h>

#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/windows.hpp"
#include "common/core/catalogue.hpp"
#include "ui/main_window.hpp"

namespace pq {
namespace {

bool ticked(Gtk::Widget* from, const std::string& key) {
  auto* chk = find_named<Gtk::ToggleButton>(from, key + "Chk");
  return chk && chk->get_active();
}

enum class ClipOp { Cut, Copy, Paste };

void apply_clipboard(Gtk::Widget* from, ClipOp op) {
  const auto& name = app_state().focused_field;
  if (!name) return;
  Glib::Object* field = widget_by_name(from, *name);
  if (auto* entry = dynamic_cast<Gtk::Entry*>(field)) {
    switch (op) {
      case ClipOp::Cut:
        entry->cut_clipboard();
        break;
      case ClipOp::Copy:
        entry->copy_clipboard();
        break;
      case ClipOp::Paste:
        entry->paste_clipboard();
        break;
    }
  } else if (auto* view = dynamic_cast<Gtk::TextView*>(field)) {
    auto buffer = view->get_buffer();
    auto clipboard = view->get_clipboard("CLIPBOARD");
    switch (op) {
      case ClipOp::Cut:
        buffer->cut_clipboard(clipboard, view->get_editable());
        break;
      case ClipOp::Copy:
        buffer->copy_clipboard(clipboard);
        break;
      case ClipOp::Paste:
        buffer->paste_clipboard(clipboard, view->get_editable());
        break;
    }
  }
}

void connect_icon(Gtk::Window& window, const char* name, void (*handler)(Gtk::Widget*)) {
  connect_icon_press(window, name, [handler](Gtk::EventBox* icon, GdkEventButton*) { handler(icon); });
}

void connect_item(Gtk::Window& window, const char* name, void (*handler)(Gtk::Widget*)) {
  if (auto* item = find_named<Gtk::MenuItem>(&window, name)) {
    item->signal_activate().connect([item, handler] { handler(item); });
  }
}

void connect_toggle(Gtk::Window& window, const std::string& key,
                    void (*handler)(Gtk::Widget*, const std::string&)) {
  if (auto* chk = find_named<Gtk::ToggleButton>(&window, key + "Chk")) {
    chk->signal_toggled().connect([chk, key, handler] { handler(chk, key); });
  }
}

}  // namespace

void handle_option_toggled(Gtk::Widget* widget, const std::string& key) {
  if (auto* entry = find_named<Gtk::Entry>(widget, key + "Txt")) entry->set_editable(ticked(widget, key));
}

void handle_message_option_toggled(Gtk::Widget* widget, const std::string& key) {
  if (auto* view = find_named<Gtk::TextView>(widget, key + "Txt")) view->set_editable(ticked(widget, key));
}

void handle_output_dir_toggled(Gtk::Widget* widget, const std::string& key) {
  const bool on = ticked(widget, key);
  if (auto* entry = find_named<Gtk::Entry>(widget, key + "Txt")) entry->set_editable(on);
  if (auto* browse = find_named<Gtk::Widget>(widget, key + "BrowseBtn")) browse->set_sensitive(on);
}

void handle_field_focus(const std::string& field_name) { app_state().focused_field = field_name; }

void handle_cut(Gtk::Widget* widget) { apply_clipboard(widget, ClipOp::Cut); }
void handle_copy(Gtk::Widget* widget) { apply_clipboard(widget, ClipOp::Copy); }
void handle_paste(Gtk::Widget* widget) { apply_clipboard(widget, ClipOp::Paste); }

void connect_option_signals(Gtk::Window& main_window) {
  // The catalogue says which check button unlocks what: an optional entry,
  // an optional message box, or an output folder with its Browse button.
  // Required fields' buttons are markers only, and the switches unlock
  // nothing.
  for (const CatalogueEntry& entry : settings_catalogue()) {
    const std::string key(entry.key);
    if (entry.kind == SettingKind::OutputDir) {
      connect_toggle(main_window, key, handle_output_dir_toggled);
    } else if (entry.kind == SettingKind::Optional) {
      connect_toggle(
          main_window, key,
          entry.value_widget == ValueWidget::TextBox ? handle_message_option_toggled : handle_option_toggled);
    }
  }

  // Every entry and text box that holds a setting; the combo boxes are left
  // out.
  for (const CatalogueEntry& entry : settings_catalogue()) {
    if (entry.value_widget != ValueWidget::Entry && entry.value_widget != ValueWidget::TextBox) continue;
    if (auto* field = find_named<Gtk::Widget>(&main_window, entry.value_widget_name())) {
      const std::string own_name = entry.value_widget_name();
      field->signal_focus_in_event().connect([own_name](GdkEventFocus*) {
        handle_field_focus(own_name);
        return false;
      });
    }
  }

  connect_item(main_window, "cut1", handle_cut);
  connect_item(main_window, "copy1", handle_copy);
  connect_item(main_window, "paste1", handle_paste);
  connect_icon(main_window, "CutEbox", handle_cut);
  connect_icon(main_window, "CopyEbox", handle_copy);
  connect_icon(main_window, "PasteEbox", handle_paste);
}

}  // namespace pq

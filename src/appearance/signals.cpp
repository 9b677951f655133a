// SPDX-License-Identifier: MIT
// Connects the main window's appearance and help commands.
#include "appearance/appearance.hpp"

#include "app/core/script_kind.hpp"
#include "app/name_table.hpp"
#include "app/windows.hpp"

namespace pq {

void connect_skin_signals(Gtk::Window& main_window);  // skins.cpp

void keep_above_main(Gtk::Window& window) {
  window.set_position(Gtk::WIN_POS_CENTER);
  if (Gtk::Window* main = main_window_of(nullptr)) window.set_transient_for(*main);
}

namespace {

void on_item(Gtk::Window& window, const char* name, const std::function<void(Gtk::MenuItem*)>& command) {
  if (auto* item = find_named<Gtk::MenuItem>(&window, name)) {
    item->signal_activate().connect([item, command] { command(item); });
  }
}

}  // namespace

void connect_appearance_signals(Gtk::Window& main_window) {
  connect_skin_signals(main_window);
  Gtk::Window* main = &main_window;

  on_item(main_window, "manual1", [](Gtk::MenuItem* item) { handle_manual(item); });
  on_item(main_window, "FAQ", [main](Gtk::MenuItem* item) { handle_faq(item, main); });
  on_item(main_window, "tqtqsyte", [main](Gtk::MenuItem* item) { handle_website(item, main); });
  on_item(main_window, "author1", [](Gtk::MenuItem* item) { handle_about(item); });
  connect_icon_press(main_window, "HelpManualEbox",
                     [](Gtk::EventBox* icon, GdkEventButton*) { handle_manual(icon); });
  connect_icon_press(main_window, "FaqEbox",
                     [main](Gtk::EventBox* icon, GdkEventButton*) { handle_faq(icon, main); });
  connect_icon_press(main_window, "LeftDecoEbox",
                     [main](Gtk::EventBox* icon, GdkEventButton*) { handle_website(icon, main); });
  connect_icon_press(main_window, "AboutEbox",
                     [](Gtk::EventBox* icon, GdkEventButton*) { handle_about(icon); });

  if (auto* preview = find_named<Gtk::Button>(&main_window, "PreviewStyleBtn")) {
    preview->signal_clicked().connect([preview, main] { handle_preview_style(preview, main); });
  }
  for (int k = 0; k < kScriptKindCount; ++k) {
    const std::string key = std::string(widget_prefix(static_cast<ScriptKind>(k))) + "OpDir";
    if (auto* browse = find_named<Gtk::Button>(&main_window, key + "BrowseBtn")) {
      browse->signal_clicked().connect([browse, key] { handle_browse(browse, key); });
    }
  }
}

}  // namespace pq

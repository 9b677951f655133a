// Skins, the locked look of optional fields, and the ToolTips switch.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "appearance/appearance.hpp"
#include "appearance/core/skins.hpp"
#include "common/core/catalogue.hpp"

namespace pq {
namespace {

// Every sheet applied so far, oldest first, each at a higher priority than
// the one before. Sheets are never taken away: a later skin covers an
// earlier one only where it sets a colour. Applying a text that is already
// in force moves it to the top instead of adding a copy, which looks the
// same (the copy on top would set every colour the old one sets).
//
// Each sheet goes in as two providers: its rules by widget name rank above
// the rules by kind of every sheet, earlier or later, so that a custom
// "#pqHlpLabel1" keeps its colour when a built-in skin is chosen after it.
struct AppliedSheet {
  std::string text;
  Glib::RefPtr<Gtk::CssProvider> by_kind;
  Glib::RefPtr<Gtk::CssProvider> by_name;
};

std::vector<AppliedSheet>& applied_sheets() {
  static std::vector<AppliedSheet> sheets;
  return sheets;
}

guint& next_priority() {
  static guint priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION;
  return priority;
}

// Far above any number of sheets applied by kind.
guint& next_name_priority() {
  static guint priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + (1u << 24);
  return priority;
}

// Below every skin and above the theme: a skin, the custom one included,
// overrides what the program adds to the theme wherever it sets a colour.
constexpr guint kBaseLookPriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1;

Glib::RefPtr<Gdk::Screen> screen() { return Gdk::Screen::get_default(); }

// Loads what the parser accepts and drops the rest quietly: a custom skin
// with a mistake in it still applies its other rules, and nothing is
// printed or reported.
Glib::RefPtr<Gtk::CssProvider> parse_sheet(const std::string& text) {
  auto provider = Gtk::CssProvider::create();
  provider->signal_parsing_error().connect(
      [](const Glib::RefPtr<const Gtk::CssSection>&, const Glib::Error&) {});
  gtk_css_provider_load_from_data(provider->gobj(), text.data(), static_cast<gssize>(text.size()), nullptr);
  return provider;
}

void apply_sheet(const std::string& text) {
  auto scr = screen();
  if (!scr) return;
  auto& sheets = applied_sheets();
  for (auto it = sheets.begin(); it != sheets.end(); ++it) {
    if (it->text == text) {
      Gtk::StyleContext::remove_provider_for_screen(scr, it->by_kind);
      Gtk::StyleContext::remove_provider_for_screen(scr, it->by_name);
      sheets.erase(it);
      break;
    }
  }
  const SplitSheet split = split_by_widget_name(text);
  AppliedSheet applied{text, parse_sheet(split.by_kind), parse_sheet(split.by_name)};
  Gtk::StyleContext::add_provider_for_screen(scr, applied.by_kind, next_priority()++);
  Gtk::StyleContext::add_provider_for_screen(scr, applied.by_name, next_name_priority()++);
  sheets.push_back(std::move(applied));
}

// Nothing when the file cannot be read.
std::optional<std::string> read_custom_skin() {
  try {
    return Glib::file_get_contents(kCustomSkinPath);
  } catch (const Glib::Error&) {
    return std::nullopt;
  }
}

void restyle(Gtk::Window* window) {
  if (window) gtk_widget_reset_style(GTK_WIDGET(window->gobj()));
}

void install_base_look() {
  static bool installed = false;
  auto scr = screen();
  if (installed || !scr) return;
  installed = true;
  static Glib::RefPtr<Gtk::CssProvider> sheet = parse_sheet(std::string(base_look_css()));
  Gtk::StyleContext::add_provider_for_screen(scr, sheet, kBaseLookPriority);
}

// The fields an option check button locks carry the style class while they
// are not editable. The check buttons' handlers decide that; the class only
// follows the editable property.
template <class W>
void follow_editable(W& field) {
  auto update = [&field] {
    auto context = field.get_style_context();
    if (field.get_editable()) {
      context->remove_class(kLockedFieldClass);
    } else {
      context->add_class(kLockedFieldClass);
    }
  };
  field.property_editable().signal_changed().connect(update);
  update();
}

void mark_lockable_fields(Gtk::Window& main_window) {
  for (const CatalogueEntry& entry : settings_catalogue()) {
    if (entry.kind != SettingKind::Optional && entry.kind != SettingKind::OutputDir) continue;
    Glib::Object* field = widget_by_name(&main_window, entry.value_widget_name());
    if (auto* line = dynamic_cast<Gtk::Entry*>(field)) follow_editable(*line);
    if (auto* box = dynamic_cast<Gtk::TextView*>(field)) follow_editable(*box);
  }
}

constexpr std::pair<const char*, const char*> kSkinItems[] = {
    {"Skin1", "1"}, {"Skin2", "22"}, {"Skin3", "333"}, {"Skin4", "4444"}, {"Skin5", "55555"},
};

}  // namespace

void handle_skin(Gtk::Widget* widget, const std::string& selector) {
  auto& st = app_state();
  auto* main_window = find_named<Gtk::Window>(widget, "pqMainWindow");
  const int n = skin_of_selector(selector);
  if (n >= 1 && n < kCustomSkin) {
    apply_sheet(std::string(builtin_skin_css(n)));
    st.skin = n;
  } else if (n == kCustomSkin) {
    if (auto text = read_custom_skin()) apply_sheet(*text);
    st.skin = kCustomSkin;
  }
  // Later windows take the sheets in force when they are built; these exist
  // now and are restyled at once, shown or hidden.
  for (Gtk::Window* window : {main_window, st.help_window, st.save_window, st.load_window, st.browse_window,
                              st.about_window, st.compiled_window}) {
    restyle(window);
  }
}

void handle_tooltips(Gtk::CheckMenuItem* item) {
  if (!item) return;
  auto* tips = find_named<TooltipsGroup>(item, "tooltips");
  if (!tips) return;
  if (item->get_active()) {
    tips->enable();
  } else {
    tips->disable();
  }
}

void connect_skin_signals(Gtk::Window& main_window) {
  install_base_look();
  mark_lockable_fields(main_window);
  for (const auto& [name, selector] : kSkinItems) {
    if (auto* item = find_named<Gtk::MenuItem>(&main_window, name)) {
      std::string sel = selector;
      item->signal_activate().connect([item, sel] { handle_skin(item, sel); });
    }
  }
  // Also on set_active from the project loader, so that the item and the
  // tips can never disagree.
  if (auto* item = find_named<Gtk::CheckMenuItem>(&main_window, "ToolTyps")) {
    item->signal_toggled().connect([item] { handle_tooltips(item); });
  }
}

}  // namespace pq

#include "appearance/core/skins.hpp"

#include <array>
#include <optional>
#include <string>

namespace pq {
namespace {

// A colour as percentages of full red, green and blue.
struct Pct {
  int r, g, b;
};
using Colour = std::optional<Pct>;

// One style of a skin: foreground and background by state (normal, pointer
// over it, pressed or switched on, disabled). A colour left out is one the
// style does not set. Entry fields read `fg` as their text colour and `bg`
// as their base.
struct Style {
  Colour fg_n{}, bg_n{}, fg_p{}, bg_p{}, fg_a{}, bg_a{}, fg_i{}, bg_i{};
};

// The four built-in skins are one sheet filled from one of these: the
// styles each skin declares, and, for the kinds of widget that take a
// different style in different skins, which one they take.
struct SkinPalette {
  const char* name;
  Style window{}, notebook{}, scrollbar{}, menu{}, accellabel{}, button{}, toggle{}, arrow{}, frame{},
      tooltips{}, field{};
  Style SkinPalette::*menubar;
  Style SkinPalette::*eventbox;
  Style SkinPalette::*menu_bar_menus;
  Style SkinPalette::*arrows;
  Style SkinPalette::*option_menu;
};

constexpr Pct kWhite{100, 100, 100}, kBlack{0, 0, 0}, kPale{100, 100, 60}, kViolet{30, 30, 70};
constexpr Style kField{.fg_n = kBlack, .bg_n = kWhite};
constexpr Style kTooltips{.fg_n = kBlack, .bg_n = kWhite};

constexpr SkinPalette kNight{
    .name = "Night",
    .window = {.fg_n = kWhite, .bg_n = kBlack},
    .notebook = {.fg_n = kWhite, .bg_n = Pct{30, 20, 50}, .bg_a = kViolet},
    .scrollbar = {.bg_n = Pct{30, 20, 50}, .bg_p = kViolet, .bg_a = kPale},
    .menu = {.fg_n = kPale, .bg_n = kViolet, .fg_p = kViolet, .bg_p = kPale},
    .accellabel = {.fg_n = kWhite, .fg_p = kViolet},
    .button = {.fg_n = kViolet,
               .bg_n = kPale,
               .fg_p = kPale,
               .bg_p = kViolet,
               .fg_a = kPale,
               .bg_a = kViolet,
               .fg_i = Pct{30, 30, 30},
               .bg_i = kViolet},
    .toggle = {.bg_n = kViolet, .bg_p = kPale, .bg_a = kPale},
    .arrow = {.bg_n = kPale},
    .frame = {.fg_n = kWhite},
    .tooltips = kTooltips,
    .field = kField,
    .menubar = &SkinPalette::window,
    .eventbox = &SkinPalette::window,
    .menu_bar_menus = &SkinPalette::menu,
    .arrows = &SkinPalette::arrow,
    .option_menu = &SkinPalette::menu,
};

constexpr Pct kGrey{90, 90, 90};
constexpr SkinPalette kLight{
    .name = "Light",
    .window = {.fg_n = kBlack, .bg_n = kWhite},
    .notebook = {.fg_n = kBlack, .bg_n = kGrey, .bg_a = kWhite},
    .scrollbar = {.bg_n = kGrey, .bg_p = kWhite, .bg_a = kWhite},
    .menu = {.fg_n = kBlack, .bg_n = kWhite, .fg_p = kBlack, .bg_p = kGrey},
    .accellabel = {.fg_n = kBlack, .fg_p = kBlack},
    .button = {.fg_n = kBlack,
               .bg_n = kGrey,
               .fg_p = kBlack,
               .bg_p = kWhite,
               .fg_a = kBlack,
               .bg_a = kWhite,
               .fg_i = Pct{20, 20, 20},
               .bg_i = kWhite},
    .toggle = {.bg_n = kGrey, .bg_p = kWhite, .bg_a = kWhite, .bg_i = kGrey},
    .arrow = {},
    .frame = {.fg_n = kBlack},
    .tooltips = kTooltips,
    .field = kField,
    .menubar = &SkinPalette::notebook,
    .eventbox = &SkinPalette::notebook,
    .menu_bar_menus = &SkinPalette::window,
    .arrows = &SkinPalette::notebook,
    .option_menu = &SkinPalette::button,
};

constexpr Pct kNavy{10, 10, 40}, kMidBlue{40, 50, 100}, kLightBlue{60, 80, 100};
constexpr SkinPalette kSky{
    .name = "Sky",
    .window = {.fg_n = kNavy, .bg_n = kMidBlue},
    .notebook = {.fg_n = kNavy, .bg_n = kLightBlue, .bg_a = kMidBlue},
    .scrollbar = {.bg_n = kLightBlue, .bg_p = kMidBlue, .bg_a = kMidBlue},
    .menu = {.fg_n = kNavy, .bg_n = kLightBlue, .fg_p = kNavy, .bg_p = kLightBlue},
    .accellabel = {.fg_n = kNavy, .fg_p = kMidBlue},
    .button = {.fg_n = kNavy,
               .bg_n = kLightBlue,
               .fg_p = kNavy,
               .bg_p = kMidBlue,
               .fg_a = kNavy,
               .bg_a = kMidBlue,
               .fg_i = kNavy,
               .bg_i = kLightBlue},
    .toggle = {.bg_n = kLightBlue, .bg_p = kMidBlue, .bg_a = kMidBlue, .bg_i = kLightBlue},
    .arrow = {},
    .frame = {.fg_n = kNavy},
    .tooltips = kTooltips,
    .field = kField,
    .menubar = &SkinPalette::notebook,
    .eventbox = &SkinPalette::notebook,
    .menu_bar_menus = &SkinPalette::window,
    .arrows = &SkinPalette::notebook,
    .option_menu = &SkinPalette::button,
};

constexpr Pct kDarkRed{40, 0, 0}, kRed{50, 10, 10};
constexpr SkinPalette kBlood{
    .name = "Blood",
    .window = {.fg_n = kWhite, .bg_n = kDarkRed},
    .notebook = {.fg_n = kWhite, .bg_n = Pct{50, 10, 20}, .bg_a = Pct{40, 0, 20}},
    .scrollbar = {.bg_n = kRed, .bg_p = kPale, .bg_a = kPale},
    .menu = {.fg_n = kWhite, .bg_n = kDarkRed, .fg_p = kWhite, .bg_p = kRed},
    .accellabel = {.fg_n = kWhite, .fg_p = kWhite},
    .button = {.fg_n = kWhite,
               .bg_n = kRed,
               .fg_p = kRed,
               .bg_p = kPale,
               .fg_a = kRed,
               .bg_a = kPale,
               .fg_i = Pct{30, 30, 30},
               .bg_i = kDarkRed},
    .toggle = {.bg_n = kDarkRed, .bg_p = kPale, .bg_a = kPale},
    .arrow = {.bg_n = kPale},
    .frame = {.fg_n = kWhite},
    .tooltips = kTooltips,
    .field = kField,
    .menubar = &SkinPalette::notebook,
    .eventbox = &SkinPalette::notebook,
    .menu_bar_menus = &SkinPalette::menu,
    .arrows = &SkinPalette::arrow,
    .option_menu = &SkinPalette::menu,
};

constexpr std::array<const SkinPalette*, 4> kPalettes = {&kNight, &kLight, &kSky, &kBlood};

// A state is written as a selector that excludes the others, so that a
// later skin that is silent about a state leaves the earlier skin's colour
// for it in place (its rules never match there).
constexpr const char* kNormal = ":not(:hover):not(:active):not(:checked):not(:disabled)";
constexpr const char* kHover = ":hover:not(:active):not(:checked):not(:disabled)";

std::string rgb(const Pct& c) {
  return "rgb(" + std::to_string(c.r) + "%, " + std::to_string(c.g) + "%, " + std::to_string(c.b) + "%)";
}

// Writes the sheet one rule at a time; a rule whose colours the style
// leaves out is not written at all. The theme's background images are
// switched off wherever a colour is set as background, or it would not
// show.
class SheetWriter {
 public:
  void comment(const std::string& text) { out_ += "\n/* " + text + " */\n"; }

  // `extra` follows the background colour (or stands alone when there is
  // none but a foreground is set); `fg_extra` follows the foreground.
  void rule(const std::string& selectors, const Colour& bg, const Colour& fg, const char* extra = "",
            const char* fg_extra = "") {
    if (!bg && !fg) return;
    out_ += selectors + " {\n  ";
    std::string body;
    if (bg) body += "background-color: " + rgb(*bg) + "; background-image: none;";
    if (bg && *extra) body += std::string(" ") + extra;
    if (fg) body += (body.empty() ? "" : " ") + std::string("color: ") + rgb(*fg) + ";" + fg_extra;
    out_ += body + "\n}\n";
  }

  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The selector list `pattern` with "%" replaced by `state` in each entry.
std::string states(const std::string& pattern, const char* state) {
  std::string out;
  for (char c : pattern) {
    if (c == '%') {
      out += state;
    } else {
      out += c;
    }
  }
  return out;
}

// Normal, hover, pressed or on, and disabled, for a node and the node that
// carries its caption (`caption` empty when the node holds its own text).
void four_states(SheetWriter& sheet, const std::string& node, const std::string& caption, const Style& s,
                 const char* extra, const char* caption_extra) {
  const std::string on = node + ":active:not(:disabled),\n" + node + ":checked:not(:disabled)";
  const std::string on_caption =
      node + ":active:not(:disabled) " + caption + ",\n" + node + ":checked:not(:disabled) " + caption;
  struct Row {
    std::string selectors, caption_selectors;
    Colour bg, fg;
  };
  const Row rows[] = {
      {node + kNormal, node + kNormal + " " + caption, s.bg_n, s.fg_n},
      {node + kHover, node + kHover + " " + caption, s.bg_p, s.fg_p},
      {on, on_caption, s.bg_a, s.fg_a},
      {node + ":disabled", node + ":disabled " + caption, s.bg_i, s.fg_i},
  };
  for (const Row& row : rows) {
    sheet.rule(row.selectors, row.bg, row.fg, extra);
    if (!caption.empty()) sheet.rule(row.caption_selectors, std::nullopt, row.fg, "", caption_extra);
  }
}

// One section per binding of the skins. Within one sheet no two sections
// reach the same node with selectors of equal weight, so the order of the
// sections inside a sheet does not change what a widget shows.
std::string write_skin(const SkinPalette& p) {
  SheetWriter sheet;
  const Style& menubar = p.*p.menubar;
  const Style& eventbox = p.*p.eventbox;
  const Style& menus = p.*p.menu_bar_menus;
  const Style& arrows = p.*p.arrows;
  const Style& option = p.*p.option_menu;

  sheet.comment("\"GtkWindow\"");
  sheet.rule("window.background:not(.popup)", p.window.bg_n, p.window.fg_n);
  sheet.comment("\"GtkFileSelection\"");
  sheet.rule("dialog", p.window.bg_n, p.window.fg_n);
  sheet.comment("\"*GtkMenuBar\"");
  sheet.rule("menubar", menubar.bg_n, menubar.fg_n);
  sheet.comment("\"*GtkEventBox\"");
  sheet.rule("toolitem > widget,\nwindow > box > widget", eventbox.bg_n, eventbox.fg_n);
  sheet.comment("\"*GtkLabel\"");
  sheet.rule("label", std::nullopt, p.window.fg_n);
  sheet.comment("\"*GtkAccelLabel\"");
  sheet.rule(states("menuitem% > label", kNormal), std::nullopt, p.accellabel.fg_n);
  sheet.rule(states("menuitem% > label", kHover), std::nullopt, p.accellabel.fg_p);
  sheet.comment("\"*GtkMenu\"");
  sheet.rule("menu", menus.bg_n, menus.fg_n);
  sheet.comment(
      "\"*GtkMenuItem\", \"*GtkCheckMenuItem\": an item's own background shows only while selected");
  sheet.rule(std::string("menuitem") + kNormal, std::nullopt, p.menu.fg_n);
  sheet.rule(std::string("menuitem") + kHover, p.menu.bg_p, p.menu.fg_p);
  sheet.comment("\"*GtkCheckButton*\"");
  four_states(sheet, "checkbutton", "", p.toggle, "", "");
  sheet.comment("\"*GtkButton*\": a button's caption is the label inside it");
  four_states(sheet, "button", "label", p.button, "text-shadow: none; -gtk-icon-shadow: none;",
              " text-shadow: none;");
  sheet.comment("\"*GtkNotebook\": the page shown and its tab, the tabs of the others");
  sheet.rule("notebook,\nnotebook > header,\nnotebook > stack,\nnotebook > header > tabs > tab:checked",
             p.notebook.bg_n, std::nullopt, "box-shadow: none;");
  sheet.rule("notebook > header > tabs > tab:not(:checked)", p.notebook.bg_a, std::nullopt,
             "box-shadow: none;");
  sheet.rule("notebook", std::nullopt, p.notebook.fg_n);
  sheet.comment("\"*GtkScrolledWindow\"");
  sheet.rule("scrolledwindow", p.notebook.bg_n, p.notebook.fg_n);
  sheet.comment("\"*Gtk*Scrollbar\": the trough, the slider");
  sheet.rule("scrollbar,\nscrollbar trough", p.scrollbar.bg_a, std::nullopt);
  sheet.rule("scrollbar slider:not(:hover):not(:active):not(:disabled)", p.scrollbar.bg_n, std::nullopt);
  sheet.rule("scrollbar slider:hover:not(:disabled),\nscrollbar slider:active:not(:disabled)",
             p.scrollbar.bg_p, std::nullopt);
  sheet.comment("\"*GtkFrame\"");
  sheet.rule("frame,\nframe > label", std::nullopt, p.frame.fg_n);
  sheet.comment("\"Gtk*Arrow\"");
  sheet.rule("grid > widget", arrows.bg_n, arrows.fg_n);
  sheet.rule("arrow", std::nullopt, arrows.fg_n);
  sheet.comment("\"*GtkEntry\", \"*GtkText\"");
  sheet.rule("entry", p.field.bg_n, p.field.fg_n);
  sheet.rule("textview,\ntextview text", p.field.bg_n, p.field.fg_n);
  sheet.comment("locked fields: muted, still legible, plainly not an open field");
  sheet.rule("entry.locked,\ntextview.locked,\ntextview.locked text", Pct{86, 86, 86}, Pct{35, 35, 35});
  sheet.comment("\"*GtkOptionMenu\"");
  four_states(sheet, "combobox button", "cellview", option, "", "");
  sheet.comment("\"*GtkListItem*\": the items of a drop-down list");
  sheet.rule(
      "menu#gtk-combobox-popup-menu,\nmenu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not("
      ":checked):not(:disabled),\nrow:not(:selected)",
      p.field.bg_n, std::nullopt);
  sheet.rule(
      "menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled) "
      "cellview,\nrow:not(:selected) label",
      std::nullopt, p.field.fg_n);
  sheet.comment("widget \"gtk-tooltips\"");
  sheet.rule("tooltip,\ntooltip.background", p.tooltips.bg_n, std::nullopt);
  sheet.rule("tooltip label", std::nullopt, p.tooltips.fg_n, "", " text-shadow: none;");
  return "/* " + std::string(p.name) + " */\n" + sheet.take();
}

// Below every skin, above the theme: what the program's own look adds to
// any theme. Locked fields take the theme's window colours (the text a
// little lighter), so they follow a dark or high-contrast theme; the
// explanation panes and the Manual keep their dark-blue headings on a light
// page of their own; a focused control gets a solid ring in its own text
// colour, thicker than the theme's dotted one.
constexpr const char* kBaseLookCss = R"css(
entry.locked, textview.locked, textview.locked text {
  background-color: @theme_bg_color;
  background-image: none;
  color: mix(@theme_fg_color, @theme_bg_color, 0.25);
}
textview.light-page, textview.light-page text {
  background-color: #ffffff;
  color: #000000;
}
button, checkbutton, radiobutton, notebook > header > tabs > tab, combobox button, toolitem > widget {
  outline-color: currentColor;
  outline-style: solid;
  outline-width: 2px;
}
)css";

}  // namespace

int skin_of_selector(std::string_view selector) {
  const auto n = static_cast<int>(selector.size());
  return n >= 1 && n <= kSkinCount ? n : 0;
}

std::string_view builtin_skin_css(int skin) {
  static const std::array<std::string, 4> sheets = [] {
    std::array<std::string, 4> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = write_skin(*kPalettes[i]);
    return out;
  }();
  if (skin < 1 || skin > static_cast<int>(sheets.size())) return {};
  return sheets[static_cast<std::size_t>(skin - 1)];
}

std::string_view base_look_css() { return kBaseLookCss; }

}  // namespace pq

// The pieces every settings page is made of: the page itself (a settings
// table beside an explanation pane), the cells of its table, and the three
// rows that recur on each script page (URL, output directory, generate).
#pragma once

#include <string>

#include <gtkmm.h>

#include "app/core/script_kind.hpp"
#include "ui/main_window.hpp"

namespace pq {

// The containers of one notebook page, by widget name.
struct PageFrame {
  const char* tab_label;
  const char* tab_name;
  const char* page_box;
  const char* settings_frame;
  const char* settings_title;
  const char* table;
  const char* help_frame;
  const char* help_title;
  const char* help_window;
  const char* help_pane;  // also picks the explanation text
};

inline constexpr const char* kOptionTip = "Check to use this option";

// A settings table being filled in, one cell at a time. Every widget it makes
// is entered in the window's name table.
class PageTable {
 public:
  PageTable(BuildContext& ctx, Gtk::Grid& grid) : ctx_(ctx), grid_(grid) {}

  BuildContext& ctx() { return ctx_; }

  // Puts an already named widget into the cell (column, row), `width`
  // columns wide.
  void attach(Gtk::Widget& widget, int column, int row, int width = 1);

  // A check button in column 0 named `<key>Chk`. Required ones are ticked and
  // cannot be changed; optional ones start unticked with `tip`.
  Gtk::CheckButton* required_check(const std::string& key, int row);
  Gtk::CheckButton* optional_check(const std::string& key, int row, const Glib::ustring& tip = kOptionTip);

  // A left-aligned label. The first label put into a table is at least 105
  // pixels wide, which lines up column 1 across the pages.
  Gtk::Label* label(const std::string& name, const Glib::ustring& text, int column, int row, int width = 1);

  // A one-line field named `<key>Txt`; read-only ones wait for their check
  // button.
  Gtk::Entry* entry(const std::string& key, const Glib::ustring& text, const Glib::ustring& tip, int column,
                    int row, int width, bool editable);

  // A multi-line field named `<key>Txt` in its own scrolled window across
  // columns 2 to 4, word-wrapped and read-only until its option is ticked.
  Gtk::TextView* message(const std::string& key, const Glib::ustring& text, const Glib::ustring& tip,
                         int row);

  // A list the user can only choose from, named `<key>Txt`, showing its first
  // choice.
  Gtk::ComboBoxText* choices(const std::string& key, std::initializer_list<const char*> items, int column,
                             int row);

 private:
  BuildContext& ctx_;
  Gtk::Grid& grid_;
  bool first_label_ = true;
};

// Builds a page from `frame`, appends it to `notebook` and returns the empty
// settings table for the caller to fill.
Gtk::Grid& add_settings_page(BuildContext& ctx, Gtk::Notebook& notebook, const PageFrame& frame);

// The three rows every script page has, laid out from one table of what
// differs between the kinds.
void add_url_row(PageTable& table, ScriptKind kind);
void add_output_dir_row(PageTable& table, ScriptKind kind, int row);

// Names every field of the pages, and its option check button, after the
// row's caption (`<Key>Txt` and `<Key>Chk` after `<Key>Label`), for screen
// readers.
void label_rows_for_screen_readers(Gtk::Window& window);
void add_generate_row(PageTable& table, ScriptKind kind, int row);

// The example addresses of the default texts and tips.
inline constexpr const char* kExampleSite = "http://www.example.com/";
inline constexpr const char* kExampleCgiBin = "http://www.example.com/cgi-bin/";

}  // namespace pq

#include "ui/page_rows.hpp"

#include <array>

#include "app/accessible.hpp"
#include "app/name_table.hpp"
#include "appearance/core/skins.hpp"
#include "ui/explanations.hpp"

namespace pq {
namespace {

constexpr int kTableMinWidth = 439;
constexpr int kHelpMinWidth = 162;
constexpr int kFirstLabelMinWidth = 105;
constexpr int kMessageMinHeight = 40;

// How the URL tip ends after "<file>.cgi in": the kinds' tips differ in
// their punctuation, and the tips are shown exactly as they were written.
enum class UrlTipEnd { Comma, CommaThenBlank, NoComma };

// What differs between the kinds in the recurring rows.
struct ScriptRows {
  const char* url_label;
  UrlTipEnd url_tip_end;
  const char* url_file_label_name;
  const char* op_dir_check_tip;
  const char* op_dir_file_text;
  const char* op_dir_file_label_name;
  const char* generate_tip;
};

constexpr const char* kOpDirCheckTip =
    "Check to change from default(Your default 'output' foloder is located in you Perl-qorver directory)";

// Indexed by ScriptKind.
const std::array<ScriptRows, kScriptKindCount> kScriptRows = {{
    {"Feedback URL", UrlTipEnd::Comma, "FeedbackUrlDirFileLabel",
     "Check to change from default(Your default output foloder is located in you Perl-qorver directory)",
     "feedback .cgi", "FeedbackOpDirFileLabel", "Generate Feedback Script"},
    {"Referral URL", UrlTipEnd::CommaThenBlank, "ReferralUrlDirFileLabel", kOpDirCheckTip, "referral.cgi",
     "ReferralOpDirFileLabel", "Generate Referral Script"},
    {"Mailing List URL", UrlTipEnd::CommaThenBlank, "MaillistUrlDirFileLabel", kOpDirCheckTip, "maillist.cgi",
     "MaillistOpDirFileLabel", "Generate Mailing List Script"},
    {"Search URL", UrlTipEnd::NoComma, "SearchUrlDirFileLabel", kOpDirCheckTip, "search.cgi",
     "SearchOpDirFileLabel", "Generate Site Search Script"},
    {"MsgBoard URL", UrlTipEnd::Comma, "MsgBoardUrlDirFileLabel", kOpDirCheckTip, "msgboard.cgi",
     "MsgBoardOpDirFileLabel", "Generate Message Board Script"},
    {"Guestbook URL", UrlTipEnd::Comma, "GuestbookUrlDirFileLabel", kOpDirCheckTip, "guestbook.cgi",
     "GuestbookOpDirFileLabel", "Generate Guestbook Script"},
    {"Login URL", UrlTipEnd::NoComma, "LoginDirectoryLabel", kOpDirCheckTip, "login.cgi", "LoginOPdirLabel",
     "Generate Member Login Script"},
}};

const ScriptRows& rows_of(ScriptKind kind) { return kScriptRows[static_cast<int>(kind)]; }

std::string prefix_of(ScriptKind kind) { return std::string(widget_prefix(kind)); }

std::string url_tip(ScriptKind kind) {
  std::string tip = "This Script's Directory URL (The ExecCGI folder you plan to put ";
  tip += file_name(kind);
  tip += ".cgi in";
  switch (rows_of(kind).url_tip_end) {
    case UrlTipEnd::Comma:
      tip += ", once generated)";
      break;
    case UrlTipEnd::CommaThenBlank:
      tip += ", once generated) ";
      break;
    case UrlTipEnd::NoComma:
      tip += " once generated)";
      break;
  }
  return tip + "\nexample: " + kExampleCgiBin;
}

Gtk::ScrolledWindow* scrolled(BuildContext& ctx, const std::string& name) {
  auto* window = ctx.add(Gtk::manage(new Gtk::ScrolledWindow), name);
  window->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  window->set_shadow_type(Gtk::SHADOW_IN);
  // A bar that is always there, not an indicator that fades in on hover.
  window->set_overlay_scrolling(false);
  return window;
}

}  // namespace

void PageTable::attach(Gtk::Widget& widget, int column, int row, int width) {
  // The rows share the page's height; each widget keeps its own height in
  // the middle of its row, except the message boxes, which take all of it.
  widget.set_vexpand(true);
  if (!dynamic_cast<Gtk::ScrolledWindow*>(&widget)) widget.set_valign(Gtk::ALIGN_CENTER);
  grid_.attach(widget, column, row, width, 1);
}

Gtk::CheckButton* PageTable::required_check(const std::string& key, int row) {
  auto* check = ctx_.add(Gtk::manage(new Gtk::CheckButton), key + "Chk");
  check->set_active(true);
  check->set_sensitive(false);
  attach(*check, 0, row);
  return check;
}

Gtk::CheckButton* PageTable::optional_check(const std::string& key, int row, const Glib::ustring& tip) {
  auto* check = ctx_.add(Gtk::manage(new Gtk::CheckButton), key + "Chk");
  check->set_active(false);
  ctx_.tips.set_tip(*check, tip);
  attach(*check, 0, row);
  return check;
}

Gtk::Label* PageTable::label(const std::string& name, const Glib::ustring& text, int column, int row,
                             int width) {
  auto* label = ctx_.add(Gtk::manage(new Gtk::Label(text)), name);
  label->set_halign(Gtk::ALIGN_START);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_xalign(0.0);
  if (first_label_) {
    label->set_size_request(kFirstLabelMinWidth, -1);
    first_label_ = false;
  }
  attach(*label, column, row, width);
  return label;
}

Gtk::Entry* PageTable::entry(const std::string& key, const Glib::ustring& text, const Glib::ustring& tip,
                             int column, int row, int width, bool editable) {
  auto* entry = ctx_.add(Gtk::manage(new Gtk::Entry), key + "Txt");
  entry->set_text(text);
  entry->set_editable(editable);
  entry->set_hexpand(true);
  if (!tip.empty()) ctx_.tips.set_tip(*entry, tip);
  attach(*entry, column, row, width);
  return entry;
}

Gtk::TextView* PageTable::message(const std::string& key, const Glib::ustring& text, const Glib::ustring& tip,
                                  int row) {
  auto* window = scrolled(ctx_, key + "Window");
  window->set_size_request(-1, kMessageMinHeight);
  window->set_hexpand(true);
  auto* view = ctx_.add(Gtk::manage(new Gtk::TextView), key + "Txt");
  view->set_wrap_mode(Gtk::WRAP_WORD);
  view->set_editable(false);
  view->get_buffer()->set_text(text);
  ctx_.tips.set_tip(*view, tip);
  window->add(*view);
  attach(*window, 2, row, 3);
  return view;
}

Gtk::ComboBoxText* PageTable::choices(const std::string& key, std::initializer_list<const char*> items,
                                      int column, int row) {
  auto* combo = ctx_.add(Gtk::manage(new Gtk::ComboBoxText(true)), key + "Txt");
  for (const char* item : items) combo->append(item);
  combo->set_active(0);
  // The value is the entry's text, and only the list may set it.
  if (Gtk::Entry* inner = combo->get_entry()) {
    inner->set_editable(false);
    inner->set_width_chars(6);
    // The text cannot be typed into, so a click on it opens the list, as a
    // click on the arrow does.
    inner->signal_button_press_event().connect(
        [combo](GdkEventButton* event) {
          if (event->type != GDK_BUTTON_PRESS || event->button != 1) return false;
          combo->popup();
          return true;
        },
        false);
  }
  combo->set_size_request(60, -1);
  attach(*combo, column, row);
  return combo;
}

Gtk::Grid& add_settings_page(BuildContext& ctx, Gtk::Notebook& notebook, const PageFrame& frame) {
  auto* box = ctx.add(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0)), frame.page_box);
  box->set_homogeneous(false);

  auto* settings = ctx.add(Gtk::manage(new Gtk::Frame(frame.settings_title)), frame.settings_frame);
  auto* grid = ctx.add(Gtk::manage(new Gtk::Grid), frame.table);
  grid->set_size_request(kTableMinWidth, -1);
  grid->set_border_width(6);
  grid->set_column_spacing(4);
  grid->set_row_spacing(2);
  settings->add(*grid);
  box->pack_start(*settings, true, true);

  auto* help = ctx.add(Gtk::manage(new Gtk::Frame(frame.help_title)), frame.help_frame);
  auto* window = scrolled(ctx, frame.help_window);
  window->set_size_request(kHelpMinWidth, -1);
  auto* pane = ctx.add(Gtk::manage(new Gtk::TextView), frame.help_pane);
  pane->set_editable(false);
  pane->set_cursor_visible(false);
  pane->set_wrap_mode(Gtk::WRAP_NONE);
  // The dark-blue headings need a light page under any theme.
  pane->get_style_context()->add_class(kLightPageClass);
  if (auto* title = dynamic_cast<Gtk::Label*>(help->get_label_widget()))
    label_for_screen_readers(*pane, *title);
  if (const Explanation* text = explanation_for(frame.help_pane)) fill_explanation(*pane, *text);
  ctx.tips.set_tip(*pane, "Inline Explaination");
  window->add(*pane);
  help->add(*window);
  box->pack_start(*help, true, true);

  auto* tab = ctx.add(Gtk::manage(new Gtk::Label(frame.tab_label)), frame.tab_name);
  notebook.append_page(*box, *tab);
  return *grid;
}

void add_url_row(PageTable& table, ScriptKind kind) {
  const ScriptRows& rows = rows_of(kind);
  const std::string key = prefix_of(kind) + "UrlDir";
  table.required_check(key, 0);
  table.label(key + "Label", rows.url_label, 1, 0);
  table.entry(key, kExampleCgiBin, url_tip(kind), 2, 0, 2, true);
  table.label(rows.url_file_label_name, std::string(file_name(kind)) + ".cgi", 4, 0);
}

void add_output_dir_row(PageTable& table, ScriptKind kind, int row) {
  const ScriptRows& rows = rows_of(kind);
  BuildContext& ctx = table.ctx();
  const std::string key = prefix_of(kind) + "OpDir";
  table.optional_check(key, row, rows.op_dir_check_tip);
  table.label(key + "Label", "Output Directory", 1, row);

  auto* browse = ctx.add(Gtk::manage(new Gtk::Button("Browse")), key + "BrowseBtn");
  // GTK 3 draws a half relief as a normal one; asked for all the same.
  browse->set_relief(Gtk::RELIEF_HALF);
  browse->set_sensitive(false);
  ctx.tips.set_tip(*browse, "Change Output Directory");
  table.attach(*browse, 2, row);

  table.entry(key, "output/" + std::string(file_name(kind)) + "/",
              "Your default 'output' folder is located in your Perl-qorver directory", 3, row, 1, false);
  table.label(rows.op_dir_file_label_name, rows.op_dir_file_text, 4, row);
}

void label_rows_for_screen_readers(Gtk::Window& window) {
  for (const std::string& name : entered_names(window)) {
    constexpr std::size_t kSuffix = 3;  // "Txt", "Chk"
    if (name.size() <= kSuffix) continue;
    const std::string suffix = name.substr(name.size() - kSuffix);
    if (suffix != "Txt" && suffix != "Chk") continue;
    auto* caption = find_named<Gtk::Label>(&window, name.substr(0, name.size() - kSuffix) + "Label");
    auto* control = find_named<Gtk::Widget>(&window, name);
    if (caption && control) label_for_screen_readers(*control, *caption);
  }
}

void add_generate_row(PageTable& table, ScriptKind kind, int row) {
  BuildContext& ctx = table.ctx();
  const std::string name = prefix_of(kind) + "QorvePerl";
  auto* arrow = ctx.add(Gtk::manage(new Gtk::Arrow(Gtk::ARROW_RIGHT, Gtk::SHADOW_OUT)), name + "Arrow");
  table.attach(*arrow, 0, row);
  table.label(name + "Label", "Generate Script", 1, row);
  auto* button = ctx.add(Gtk::manage(new Gtk::Button("! QORVE PERL !")), name + "Btn");
  ctx.tips.set_tip(*button, rows_of(kind).generate_tip);
  table.attach(*button, 2, row, 3);
}

}  // namespace pq

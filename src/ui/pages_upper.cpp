// SPDX-License-Identifier: MIT
// The upper notebook: the settings every script shares, and the web-page
// style.
#include "ui/main_window.hpp"
#include "ui/page_rows.hpp"

namespace pq {
namespace {

constexpr const char* kColourTip = "Hex Value or Name (eg #FFFFFF or white)";
constexpr int kComboLabelMinWidth = 90;

void build_compilation_page(BuildContext& ctx, Gtk::Notebook& upper) {
  Gtk::Grid& grid = add_settings_page(
      ctx, upper,
      {"Compilation Settings", "CompilationSettinsTab", "UpperNotebookHbox1", "CompilationSettingsFrame1",
       "Generic Compilation Settings", "CompilationSettingsTable", "CSHFrame", "Settings Explaination",
       "CSHWindow", "CSHTxt"});
  PageTable table(ctx, grid);
  table.label("CompilationSettingsLabel", "These Apply to All Compilations", 1, 0, 2);

  struct Row {
    const char* key;
    const char* label;
    const char* text;
    const char* tip;
  };
  const Row rows[] = {
      {"SiteName", "Site Name", "Your Site Name", "Your Site Name"},
      {"HomePageUrl", "Homepage URL", "http://www.example.com/index.html",
       "eg.http://www.example.com/index.html"},
      {"AdminEmail", "Admin Email", "webmaster@example.com", "eg.webmaster@example.com"},
      {"PerlPath", "Path to perl", "/usr/bin/perl",
       "The path to perl on your server. If you dont know this you will need to contact your server ISP and "
       "find out\nexample: /usr/bin/perl"},
      {"SendmailPath", "Path to sendmail", "/usr/lib/sendmail",
       "May be either -Blank, if your server has Sendmail.pm installed, or -The path to the sendmail program "
       "on your server.\nexample: /usr/lib/sendmail"},
  };
  int row = 1;
  for (const Row& r : rows) {
    table.required_check(r.key, row);
    table.label(std::string(r.key) + "Label", r.label, 1, row);
    table.entry(r.key, r.text, r.tip, 2, row, 1, true);
    ++row;
  }
}

void build_style_page(BuildContext& ctx, Gtk::Notebook& upper) {
  Gtk::Grid& grid =
      add_settings_page(ctx, upper,
                        {"Style Settings", "SSTab", "SSHbox1", "SSFrame1", "Compilation Style Settings",
                         "SSTable1", "SSHFrame", "Style Explaination", "SSHWindow", "SSHTxt"});
  PageTable table(ctx, grid);

  struct Row {
    const char* key;
    const char* label;
    const char* text;
    const char* tip;
    int width;  // the two long fields run across to column 4
  };
  const Row rows[] = {
      {"BannerPath", "Banner/Logo", "http://www.example.com/images/banner.gif",
       "URL of your WebSite Banner or logo Image \nexample: http://www.example.com/images/banner.gif", 3},
      {"FontFamily", "Font Family", "verdana,arial,helvetica,sans-serif",
       "Can also be font-face. Can also use multiple, separated by commas \nexample: "
       "verdana,arial,helvetica,sans-serif",
       3},
      {"FgColor", "Foreground Color", "#A6CAF0", kColourTip, 1},
      {"BgColor", "Background Color", "#0000A0", kColourTip, 1},
      {"LinkColor", "Link Color", "#D3E3F8", kColourTip, 1},
      {"LinkHoverColor", "Link Hover Color", "#FFFFFF", kColourTip, 1},
  };
  int row = 0;
  for (const Row& r : rows) {
    table.optional_check(r.key, row);
    table.label(std::string(r.key) + "Label", r.label, 1, row);
    table.entry(r.key, r.text, r.tip, 2, row, r.width, false);
    ++row;
  }

  struct Choice {
    const char* key;
    const char* label;
    std::initializer_list<const char*> items;
  };
  const Choice combos[] = {
      {"BodyAlign", "  Alignment", {"center", "left", "right", "justify", "inherit"}},
      {"FontSize", "  Font Size", {"12px", "10px", "8px", "14px", "16px"}},
      {"TableBorder", "  Table Border", {"1px", "2px", "3px", "4px", "0px"}},
  };
  row = 2;
  for (const Choice& c : combos) {
    table.label(std::string(c.key) + "Label", c.label, 3, row)->set_size_request(kComboLabelMinWidth, -1);
    table.choices(c.key, c.items, 4, row);
    ++row;
  }

  auto* preview = ctx.add(Gtk::manage(new Gtk::Button(" Preview Style ")), "PreviewStyleBtn");
  ctx.tips.set_tip(*preview, "Preview current <style> settings.");
  table.attach(*preview, 3, 5, 2);
}

}  // namespace

void build_upper_pages(BuildContext& ctx, Gtk::Notebook& upper) {
  build_compilation_page(ctx, upper);
  build_style_page(ctx, upper);
}

}  // namespace pq

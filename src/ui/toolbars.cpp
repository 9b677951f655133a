// The six small toolbars of the main window, each in its frame of table7.
#include <gtkmm.h>

#include "app/accessible.hpp"
#include "ui/main_window.hpp"

namespace pq {
namespace {

struct ToolIcon {
  const char* ebox;
  const char* pixmap;
  const char* image;
  const char* tip;
};

struct ToolbarRow {
  int column;
  const char* frame;
  const char* toolbar;
  ToolIcon icons[3];  // unused slots have a null ebox
};

// In building order; the column fixes where each one appears.
constexpr ToolbarRow kToolbars[] = {
    {6, "frame30", "ExitToolbar", {{"ExitEbox", "ExitPixmap", "exit_xpm", "Close Perl-qorver"}}},
    {5, "frame29", "AboutToolbar", {{"AboutEbox", "AboutPixmap", "about_xpm", "About Perl-qorver"}}},
    {4,
     "frame28",
     "helpToolbar",
     {{"HelpManualEbox", "HelpManualPixmap", "manual_xpm", "Perl-qorver Users Manual"},
      {"FaqEbox", "FaqPixmap", "faq_xpm", "Frequently Asked Questions"}}},
    {3, "frame27", "compileToolbar", {{"CompileEbox", "CompilePixmap", "compile_xpm", "Compile Current"}}},
    {1,
     "frame26",
     "projectToolbar",
     {{"NewProjEbox", "NewProjPixmap", "new_xpm", "New Project"},
      {"OpenProjEbox", "OpenProjPixmap", "open_xpm", "Open Project"},
      {"SaveProjEbox", "SaveProjPixmap", "save_xpm", "Save Project"}}},
    {2,
     "frame31",
     "EditToolbar",
     {{"CutEbox", "CutPixmap", "cut_xpm", "Cut Selected"},
      {"CopyEbox", "CopyPixmap", "copy_xpm", "Copy to Clipboard"},
      {"PasteEbox", "PastePixmap", "paste_xpm", "Paste Clipboard"}}},
};

}  // namespace

void build_toolbars(BuildContext& ctx, Gtk::Grid& table7) {
  for (const ToolbarRow& bar : kToolbars) {
    auto* frame = ctx.add(Gtk::manage(new Gtk::Frame), bar.frame);
    auto* toolbar = ctx.add(Gtk::manage(new Gtk::Toolbar), bar.toolbar);
    toolbar->set_toolbar_style(Gtk::TOOLBAR_ICONS);
    // The cells are only as wide as the icons ask for: an overflow arrow
    // would hide them instead.
    toolbar->set_show_arrow(false);
    for (const ToolIcon& icon : bar.icons) {
      if (!icon.ebox) continue;
      auto* ebox = ctx.add(Gtk::manage(new Gtk::EventBox), icon.ebox);
      present_icon_as_button(*ebox, icon.tip);
      ebox->add(*ctx.add(make_icon_pixmap(ctx.window, icon.image), icon.pixmap));
      // The tip belongs to the toolbar's item, out of reach of the tips
      // group that the ToolTips switch turns off.
      auto* item = Gtk::manage(new Gtk::ToolItem);
      item->add(*ebox);
      item->set_tooltip_text(icon.tip);
      item->show();
      toolbar->append(*item);
    }
    frame->add(*toolbar);
    table7.attach(*frame, bar.column, 0);
  }
}

}  // namespace pq

// TEMPORARY skeleton: replaced by the real pages.
#include "ui/main_window.hpp"
namespace pq {
void build_upper_pages(BuildContext& ctx, Gtk::Notebook& upper) {
  auto* site = ctx.add(Gtk::manage(new Gtk::Entry), "SiteNameTxt");
  site->set_text("Your Site Name");
  upper.append_page(*site, "Compilation Settings");
}
}  // namespace pq

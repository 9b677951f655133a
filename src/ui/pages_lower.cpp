// TEMPORARY skeleton: replaced by the real pages.
#include "ui/main_window.hpp"
namespace pq {
void build_lower_pages(BuildContext& ctx, Gtk::Notebook& lower) {
  auto* chk = ctx.add(Gtk::manage(new Gtk::CheckButton), "FeedbackOpDirChk");
  lower.append_page(*chk, "Feedback");
}
}  // namespace pq

// TEMPORARY skeleton: replaced by the real frame, menus and toolbars.
#include "ui/main_window.hpp"
#include "app/handlers.hpp"

namespace pq {

Gtk::Window* build_pqMainWindow() {
  auto tips = TooltipsGroup::create();
  auto* window = new Gtk::Window();
  enter_name(*window, "pqMainWindow", *window);
  enter_name(*window, "tooltips", *tips.operator->());
  window->set_title("#!/perl -qorver");
  BuildContext ctx{*window, *tips.operator->(), Gtk::AccelGroup::create()};
  auto* box = ctx.add(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL)), "MAinWindowVbox1");
  auto* upper = ctx.add(Gtk::manage(new Gtk::Notebook), "UpperNotebook");
  auto* lower = ctx.add(Gtk::manage(new Gtk::Notebook), "LowerNotebook");
  box->pack_start(*upper);
  box->pack_start(*lower);
  window->add(*box);
  build_upper_pages(ctx, *upper);
  build_lower_pages(ctx, *lower);
  connect_shell_signals(*window);
  return window;
}

}  // namespace pq

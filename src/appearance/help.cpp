// The Manual window, the about window, and the FAQ and web-site links.
#include "app/accessible.hpp"
#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/windows.hpp"
#include "appearance/appearance.hpp"
#include "appearance/core/help_links.hpp"
#include "appearance/core/manual_text.hpp"
#include "appearance/core/skins.hpp"

namespace pq {
namespace {

template <class W>
W* named(Gtk::Window& window, W* widget, const std::string& name) {
  enter_name(window, name, *widget);
  return widget;
}

void hide_on_close(Gtk::Window& window) {
  window.signal_delete_event().connect([&window](GdkEventAny*) {
    window.hide();
    return true;
  });
}

void insert_manual(Gtk::TextView& view) {
  auto buffer = view.get_buffer();
  auto heading = buffer->create_tag("heading");
  heading->property_foreground() = kManualHeadingColour;
  for (const ManualRow& row : manual_rows()) {
    buffer->insert_with_tag(buffer->end(), row.heading, heading);
    if (row.body) buffer->insert(buffer->end(), row.body);
  }
  buffer->place_cursor(buffer->begin());
}

}  // namespace

Gtk::Window* build_pqHlpWin() {
  auto* window = new Gtk::Window(Gtk::WINDOW_TOPLEVEL);
  enter_name(*window, "pqHlpWin", *window);
  window->set_title("#!/perl -qorver -Manual");
  // Lets a window manager's rules pick the Manual out by class.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_window_set_wmclass(window->gobj(), "pqHlpWin", "pqHlpWin");
  G_GNUC_END_IGNORE_DEPRECATIONS
  window->set_resizable(false);
  // An ordinary window, read beside the main window: a click there may put
  // it behind, and the Manual item brings it back to the front.
  window->set_position(Gtk::WIN_POS_CENTER);

  auto* frame = named(*window, Gtk::manage(new Gtk::Frame), "pqHlpFrame");
  frame->set_shadow_type(Gtk::SHADOW_ETCHED_OUT);
  window->add(*frame);
  auto* vbox = named(*window, Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0)), "hlpvbox");
  vbox->set_homogeneous(false);
  frame->add(*vbox);
  auto* title = named(*window, Gtk::manage(new Gtk::Label("#!/perl -qorver -Manual")), "pqHlpLabel1");
  title->set_size_request(-1, 22);
  vbox->pack_start(*title, false, false, 0);
  auto* scrolled = named(*window, Gtk::manage(new Gtk::ScrolledWindow), "hlpscrolledwindow");
  scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scrolled->set_overlay_scrolling(false);
  // A scrolled window does not grow to its child's size request.
  scrolled->set_min_content_width(500);
  scrolled->set_min_content_height(300);
  vbox->pack_start(*scrolled, true, true, 0);
  auto* text = named(*window, Gtk::manage(new Gtk::TextView), "pqHlpText");
  text->set_size_request(500, 300);
  text->set_editable(false);
  text->set_cursor_visible(false);
  // The dark-blue headings need a light page under any theme.
  text->get_style_context()->add_class(kLightPageClass);
  label_for_screen_readers(*text, *title);
  scrolled->add(*text);
  auto* close = named(*window, Gtk::manage(new Gtk::Button("Close Manual")), "pqHlpExit");
  vbox->pack_start(*close, false, false, 0);

  insert_manual(*text);
  close->signal_clicked().connect([window] { window->hide(); });
  hide_on_close(*window);
  return window;
}

Gtk::Window* build_abtwindow() {
  auto [window, vbox] = build_framed_window({"abtwindow", "abt", "Hi I'm..", true}, hide_window);
  auto* label = named(*window, Gtk::manage(new Gtk::Label("#!/Perl/qorver\nVersion 2.2")), "abtLabel");
  label->set_justify(Gtk::JUSTIFY_CENTER);
  vbox->pack_start(*label, false, false, 0);
  auto* hbox = named(*window, Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0)), "abthbox");
  vbox->pack_start(*hbox, false, false, 0);
  auto* button = named(*window, Gtk::manage(new Gtk::Button("Close")), "button");
  hbox->pack_start(*button, true, true, 0);
  button->signal_clicked().connect([window] { window->hide(); });
  return window;
}

void handle_manual(Gtk::Widget*) {
  auto& st = app_state();
  if (!st.help_window) st.help_window = build_pqHlpWin();
  st.help_window->show_all();
  st.help_window->present();
}

void handle_about(Gtk::Widget*) {
  auto& st = app_state();
  if (!st.about_window) st.about_window = build_abtwindow();
  st.about_window->show_all();
  st.about_window->present();
  if (auto* button = find_named<Gtk::Widget>(st.about_window, "button")) button->grab_focus();
}

void handle_faq(Gtk::Widget*, Gtk::Window*) { open_with_desktop(kFaqPage); }

void handle_website(Gtk::Widget*, Gtk::Window*) { open_with_desktop(kVendorHomePage); }

}  // namespace pq

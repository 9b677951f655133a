// SPDX-License-Identifier: MIT
// The image widgets of the toolbar icons and the decorative strip.
#include "ui/icons_xpm.hpp"
#include "ui/main_window.hpp"

namespace pq {

// GTK 3 draws every image in the window's own visual, so the widget that
// older toolkits needed for its colour map plays no part here. A "None"
// colour in the data becomes alpha 0 in the pixbuf.
Gtk::Image* make_icon_pixmap(Gtk::Widget& /*widget*/, const std::string& image_name) {
  auto* image = Gtk::manage(new Gtk::Image);
  if (const char* const* xpm = icon_xpm_data(image_name)) {
    image->set(Gdk::Pixbuf::create_from_xpm_data(xpm));
  }
  return image;
}

}  // namespace pq

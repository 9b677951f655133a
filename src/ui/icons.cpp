// TEMPORARY skeleton: replaced by the twelve pictures.
#include "ui/main_window.hpp"
namespace pq {
Gtk::Image* make_icon_pixmap(Gtk::Widget&, const std::string&) { return Gtk::manage(new Gtk::Image); }
}  // namespace pq

// The baseline for the desktop start-up figures: the main window's widgets
// built from the program's own page tables (build_main_window_widgets),
// with no handler connected, no settings loaded and no skin applied, shown
// as the program shows its window.
//   pq-inventory-window
#include <memory>

#include <gtkmm.h>

#include "ui/main_window.hpp"

int main(int, char** argv) {
  int gtk_argc = 1;
  Gtk::Main kit(gtk_argc, argv);
  std::unique_ptr<Gtk::Window> window(pq::build_main_window_widgets());
  window->show();
  Gtk::Main::run(*window);
  return 0;
}

// Perl-qorver: writes ready-to-install Perl CGI scripts for a small web site.
#include <clocale>
#include <memory>

#include <gtkmm.h>

#include "app/shell.hpp"

int main(int argc, char** argv) {
  // Gtk::Main sets up the locale and takes the toolkit's own options from
  // the command line; the program has none of its own.
  Gtk::Main kit(argc, argv);
  std::unique_ptr<Gtk::Window> main_window(pq::start_up());
  Gtk::Main::run();
  return 0;
}

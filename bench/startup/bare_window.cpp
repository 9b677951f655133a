// SPDX-License-Identifier: MIT
// The baseline for the desktop start-up figures: a bare gtkmm window of a
// given size, built with the program's own flags, that does nothing else.
//   pq-bare-window WIDTH HEIGHT
#include <cstdlib>
#include <string>

#include <gtkmm.h>

int main(int argc, char** argv) {
  int width = 600;
  int height = 400;
  if (argc == 3) {
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
  }
  int gtk_argc = 1;
  Gtk::Main kit(gtk_argc, argv);
  Gtk::Window window;
  window.set_title("Perl-qorver");
  window.set_default_size(width > 0 ? width : 600, height > 0 ? height : 400);
  window.show();
  Gtk::Main::run(window);
  return 0;
}

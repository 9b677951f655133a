// SPDX-License-Identifier: MIT
// Perl-qorver: writes ready-to-install Perl CGI scripts for a small web site.
#include <clocale>
#include <cstring>
#include <iostream>
#include <memory>

#include <gtkmm.h>

#include "app/shell.hpp"

namespace {

constexpr const char* kUsage =
    "usage: perl-qorver [GTK OPTION...]\n"
    "\n"
    "Opens the Perl-qorver window, which writes ready-to-install Perl CGI\n"
    "scripts for a small web site: Feedback, Referral, Mailing List, Site\n"
    "Search, Message Board, Guestbook and Member Login. It works in its runtime\n"
    "tree (the current folder; the installed command uses\n"
    "${XDG_DATA_HOME:-~/.local/share}/perl-qorver/), where it keeps the saved\n"
    "projects (proj/), the start-up defaults (ref/defaults.pqref) and what it\n"
    "writes (output/<kind>/).\n"
    "\n"
    "  --help       print this and stop\n"
    "  --version    print the version and stop\n"
    "  --help-gtk   the toolkit's own options (--display and others)\n"
    "\n"
    "Without a window: perl-qorver-compile compiles a saved project,\n"
    "perl-qorver-tryout serves what output/ holds on a local web site and\n"
    "perl-qorver-publish uploads it to the web host.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the toolkit starts, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "perl-qorver " << PQ_VERSION << "\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    }
  }
  // Gtk::Main sets up the locale and takes the toolkit's own options from
  // the command line.
  Gtk::Main kit(argc, argv);
  std::unique_ptr<Gtk::Window> main_window(pq::start_up());
  Gtk::Main::run();
  return 0;
}

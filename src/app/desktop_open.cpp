// SPDX-License-Identifier: MIT
#include "app/core/desktop_target.hpp"
#include "app/shell.hpp"

namespace pq {
namespace {

DesktopOpener& opener() {
  static DesktopOpener current;
  return current;
}

void launch_with_desktop(const std::string& uri) {
  try {
    // GIO picks the default handler for the URI's type; no shell and no
    // command line are involved.
    Gio::AppInfo::launch_default_for_uri(uri);
  } catch (const Glib::Error&) {
    // Nothing to report: the open is a request to the desktop, and a
    // missing handler or a missing file is the desktop's business.
  }
}

}  // namespace

void set_desktop_opener(DesktopOpener replacement) { opener() = std::move(replacement); }

void open_with_desktop(const std::string& target) {
  const std::string uri = desktop_target_uri(target, Glib::get_current_dir());
  if (opener()) {
    opener()(uri);
  } else {
    launch_with_desktop(uri);
  }
}

}  // namespace pq

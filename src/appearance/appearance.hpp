// What the appearance and help windows share.
#pragma once

#include <gtkmm.h>

namespace pq {

// Centred on the screen and kept above the main window (transient for it),
// so that a click on the main window never buries it.
void keep_above_main(Gtk::Window& window);

}  // namespace pq

// What a screen reader is told about the program's widgets: the names of
// controls whose caption is a label beside them, and the role of the small
// windows that come up with something to read.
#pragma once

#include <string>

#include <gtkmm.h>

namespace pq {

// Names `control` after `caption` (its text without the padding blanks)
// and links the two both ways (labelled-by, label-for). A combo box with
// an entry gets the same for its entry, which is what has the keyboard.
// The caption's visible text is left as it is.
void label_for_screen_readers(Gtk::Widget& control, Gtk::Label& caption);

// A control without a caption of its own (a toolbar icon) named outright.
void name_for_screen_readers(Gtk::Widget& control, const std::string& name);

// A clickable image (a toolbar icon) as a push button named `name`: it
// takes the keyboard focus in the Tab order and draws the focus ring; the
// keys that press it are connect_icon_press's.
void present_icon_as_button(Gtk::EventBox& icon, const std::string& name);

// How a small window presents itself: an alert has its text read out as it
// comes up; a dialog asks for something.
enum class WindowRole { Alert, Dialog };
void set_window_role(Gtk::Window& window, WindowRole role);

}  // namespace pq

// What every window of the program is built and connected with: the way to
// the main window, the one builder of the small undecorated windows (alerts,
// Compiled!, the project dialogs, the unsaved-changes question), and the
// toolbar icons' press rule.
#pragma once

#include <functional>
#include <string>

#include <gtkmm.h>

#include "app/accessible.hpp"

namespace pq {

// The main window: found through the name table of `from`'s window, or, for
// a widget of a secondary window (which has a table of its own) or none at
// all, the one window of the process entered as "pqMainWindow". nullptr
// while there is none.
Gtk::Window* main_window_of(Gtk::Widget* from);

struct FramedWindowLook {
  // The window's own name in its table.
  std::string name;
  // "opn" enters the frames and the box as opnouterFrame, opnFrame and
  // opnvbox; empty leaves them out of the table.
  std::string part_prefix;
  // The inner frame's label, which serves as the window's title; may be
  // empty.
  std::string frame_label;
  // Dialogs give their rows some room; alerts and Compiled! sit tight.
  bool roomy = false;
  // Alerts, Compiled! and the unsaved-changes question are read out as
  // they come up.
  WindowRole role = WindowRole::Dialog;
};

struct FramedWindow {
  Gtk::Window* window;  // owned by the caller
  Gtk::Box* box;        // the vertical box inside the two frames
};

// A window without decorations, of fixed size, out of the task bar, drawn
// with two etched frames, transient for the main window (kept above it and
// centred on it, so a click on the main window never hides it). A close
// request and the Escape key both run `on_close` with the window. GTK 3
// pop-ups cannot take the keyboard focus, so it is an undecorated top-level.
FramedWindow build_framed_window(const FramedWindowLook& look, std::function<void(Gtk::Window&)> on_close);

// A window that comes up over the user's work (an alert, the unsaved-changes
// question) notes the window that has the keyboard as it is shown, and hands
// the keyboard back to it when it goes, if that window is still shown: the
// Save dialog whose name was refused, the Load dialog whose command was
// cancelled. Without it the window manager gives the keyboard to the main
// window, and the corrected name is typed into one of its fields.
void note_focus_origin(Gtk::Window& window);
void return_focus_to_origin(Gtk::Window& window);

// The on_close of windows kept for reuse.
void hide_window(Gtk::Window& window);

// Makes `button` the window's default, run by Enter in `entry`.
void set_default_button(Gtk::Window& window, Gtk::Button& button, Gtk::Entry* entry);

// Connects a toolbar icon of the main window, by name, to its command: any
// mouse button runs it on the press. A double click runs it twice, not three
// times: the extra double-click event GTK adds is not a press of its own.
// Enter or Space on the focused icon runs it too, with no event.
void connect_icon_press(Gtk::Window& main_window, const char* name,
                        const std::function<void(Gtk::EventBox*, GdkEventButton*)>& command);

}  // namespace pq

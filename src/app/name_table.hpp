// SPDX-License-Identifier: MIT
// Each window keeps a table of the objects it contains, by name. Handlers
// never keep widget pointers: they start from the widget that emitted the
// signal and look up what they need with widget_by_name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtkmm.h>

namespace pq {

// Enters `object` in `window`'s table under `name`. A widget also gets
// `name` as its widget name (what style sheets select with #name). The table
// holds a reference to every object but the window itself until the window
// is destroyed.
void enter_name(Gtk::Window& window, const std::string& name, Glib::Object& object);

// Walks up from `from` to its top-level window (a menu steps to the widget it
// is attached to, anything else to its parent) and returns what that
// window's table holds under `name`, or nullptr. Never reports anything.
Glib::Object* widget_by_name(Gtk::Widget* from, std::string_view name);

// The same lookup, cast to the expected type; nullptr on a missing name or
// a type mismatch.
template <class T>
T* find_named(Gtk::Widget* from, std::string_view name) {
  return dynamic_cast<T*>(widget_by_name(from, name));
}

// The window that `from` belongs to, by the same walk.
Gtk::Window* toplevel_of(Gtk::Widget* from);

// The names a window's table holds, in no particular order (for tests).
std::vector<std::string> entered_names(Gtk::Window& window);

// The group of tips of one window, entered in its table as "tooltips".
// GTK 3 has no tooltips object; this keeps the tip of every widget attached
// through it so that the whole group can be switched off and on again.
class TooltipsGroup : public Glib::Object {
 public:
  static Glib::RefPtr<TooltipsGroup> create();

  void set_tip(Gtk::Widget& widget, const Glib::ustring& text);
  void enable();
  void disable();
  bool enabled() const { return enabled_; }
  // The tip attached through this group, or an empty text.
  Glib::ustring tip_of(const Gtk::Widget& widget) const;

 protected:
  TooltipsGroup();
  ~TooltipsGroup() override;

 private:
  struct Entry {
    Gtk::Widget* widget;
    Glib::ustring text;
  };
  static void on_widget_gone(gpointer self, GObject* gone);

  std::vector<Entry> entries_;
  bool enabled_ = true;
};

}  // namespace pq

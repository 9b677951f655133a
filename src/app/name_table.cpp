// SPDX-License-Identifier: MIT
#include "app/name_table.hpp"

#include <algorithm>
#include <map>

namespace pq {
namespace {

constexpr const char* kTableKey = "pq-name-table";

struct NameTable {
  GObject* owner = nullptr;  // the window; not referenced, it owns the table
  std::map<std::string, Glib::Object*, std::less<>> objects;

  ~NameTable() {
    for (auto& [name, object] : objects) {
      if (object->gobj() != owner) g_object_unref(object->gobj());
    }
  }
};

void free_table(gpointer data) { delete static_cast<NameTable*>(data); }

NameTable* table_of(GObject* window) { return static_cast<NameTable*>(g_object_get_data(window, kTableKey)); }

NameTable& ensure_table(Gtk::Window& window) {
  GObject* gwin = G_OBJECT(window.gobj());
  if (auto* table = table_of(gwin)) return *table;
  auto* table = new NameTable;
  table->owner = gwin;
  g_object_set_data_full(gwin, kTableKey, table, free_table);
  // Drop the references as soon as the window is destroyed, while its
  // children still exist, so nothing outlives the window through the table.
  g_signal_connect(gwin, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     g_object_set_data(G_OBJECT(w), kTableKey, nullptr);
                   }),
                   nullptr);
  return *table;
}

GtkWidget* step_up(GtkWidget* w) {
  if (GTK_IS_MENU(w)) return gtk_menu_get_attach_widget(GTK_MENU(w));
  return gtk_widget_get_parent(w);
}

}  // namespace

void enter_name(Gtk::Window& window, const std::string& name, Glib::Object& object) {
  NameTable& table = ensure_table(window);
  if (object.gobj() != table.owner) g_object_ref_sink(object.gobj());
  auto it = table.objects.find(name);
  if (it != table.objects.end()) {
    if (it->second->gobj() != table.owner) g_object_unref(it->second->gobj());
    it->second = &object;
  } else {
    table.objects.emplace(name, &object);
  }
  if (auto* widget = dynamic_cast<Gtk::Widget*>(&object)) widget->set_name(name);
}

Gtk::Window* toplevel_of(Gtk::Widget* from) {
  if (!from) return nullptr;
  GtkWidget* w = from->gobj();
  while (GtkWidget* next = step_up(w)) w = next;
  if (!GTK_IS_WINDOW(w)) return nullptr;
  return Glib::wrap(GTK_WINDOW(w));
}

Glib::Object* widget_by_name(Gtk::Widget* from, std::string_view name) {
  if (!from) return nullptr;
  GtkWidget* w = from->gobj();
  while (GtkWidget* next = step_up(w)) w = next;
  NameTable* table = table_of(G_OBJECT(w));
  if (!table) return nullptr;
  auto it = table->objects.find(name);
  return it == table->objects.end() ? nullptr : it->second;
}

std::vector<std::string> entered_names(Gtk::Window& window) {
  std::vector<std::string> names;
  if (NameTable* table = table_of(G_OBJECT(window.gobj()))) {
    for (const auto& entry : table->objects) names.push_back(entry.first);
  }
  return names;
}

TooltipsGroup::TooltipsGroup() : Glib::ObjectBase("PqTooltipsGroup"), Glib::Object() {}

Glib::RefPtr<TooltipsGroup> TooltipsGroup::create() {
  return Glib::RefPtr<TooltipsGroup>(new TooltipsGroup());
}

void TooltipsGroup::set_tip(Gtk::Widget& widget, const Glib::ustring& text) {
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.widget == &widget; });
  if (it == entries_.end()) {
    entries_.push_back({&widget, text});
    // Forget the widget when it is finalised; the destructor below removes
    // the weak references of widgets that outlive the group.
    g_object_weak_ref(G_OBJECT(widget.gobj()), &TooltipsGroup::on_widget_gone, this);
  } else {
    it->text = text;
  }
  widget.set_tooltip_text(text);
  widget.set_has_tooltip(enabled_);
}

void TooltipsGroup::enable() {
  enabled_ = true;
  for (auto& e : entries_) e.widget->set_has_tooltip(true);
}

void TooltipsGroup::disable() {
  enabled_ = false;
  for (auto& e : entries_) e.widget->set_has_tooltip(false);
}

TooltipsGroup::~TooltipsGroup() {
  for (auto& e : entries_)
    g_object_weak_unref(G_OBJECT(e.widget->gobj()), &TooltipsGroup::on_widget_gone, this);
}

void TooltipsGroup::on_widget_gone(gpointer self, GObject* gone) {
  auto* group = static_cast<TooltipsGroup*>(self);
  std::erase_if(group->entries_, [gone](const Entry& e) { return G_OBJECT(e.widget->gobj()) == gone; });
}

Glib::ustring TooltipsGroup::tip_of(const Gtk::Widget& widget) const {
  for (const auto& e : entries_) {
    if (e.widget == &widget) return e.text;
  }
  return {};
}

}  // namespace pq

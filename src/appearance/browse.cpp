// The output-directory chooser behind every page's Browse button.
#include <vector>

#include "app/app_state.hpp"
#include "app/core/desktop_target.hpp"
#include "app/name_table.hpp"
#include "app/windows.hpp"
#include "appearance/appearance.hpp"

namespace pq {
namespace {

constexpr const char* kMainWindowKey = "MainWindowKey";
constexpr int kChooserWidth = 680;
constexpr int kChooserHeight = 460;

// The output-directory entry of the lower notebook's page on show, which is
// also recorded as the current kind.
Gtk::Entry* current_page_entry(Gtk::Window& main_window) {
  auto* lower = find_named<Gtk::Notebook>(&main_window, "LowerNotebook");
  if (!lower || !is_valid_kind(lower->get_current_page())) return nullptr;
  const auto kind = static_cast<ScriptKind>(lower->get_current_page());
  app_state().current_kind = kind;
  return find_named<Gtk::Entry>(&main_window, std::string(widget_prefix(kind)) + "OpDirTxt");
}

Gtk::Window* main_window_of(Gtk::Window& chooser) {
  return static_cast<Gtk::Window*>(chooser.get_data(kMainWindowKey));
}

// The first descendant of `from` (itself included) of GType `type`.
GtkWidget* descendant_of_type(Gtk::Widget& from, GType type) {
  if (type && G_TYPE_CHECK_INSTANCE_TYPE(from.gobj(), type)) return from.gobj();
  if (auto* container = dynamic_cast<Gtk::Container*>(&from)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (GtkWidget* found = descendant_of_type(*child, type)) return found;
    }
  }
  return nullptr;
}

// The text's folder part picks the folder shown, the rest goes into the
// selection line. A relative text is taken under the working directory, as the compile
// takes it, not under whatever folder the chooser showed last.
void preload(Gtk::FileChooserDialog& chooser, const std::string& entry_text) {
  // Entries loaded from a project hold the directory form ("output\\feedback\\").
  const std::string text = to_host_path(entry_text);
  const std::size_t slash = text.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  const std::string rest = slash == std::string::npos ? text : text.substr(slash + 1);
  std::string path = folder.empty() ? Glib::get_current_dir() : folder;
  if (!Glib::path_is_absolute(path)) path = Glib::build_filename(Glib::get_current_dir(), path);
  chooser.unselect_all();
  chooser.set_current_folder(path);
  // The rest goes into the selection line (the chooser's location entry),
  // whether it names a folder that exists or one still to be made: a
  // selection in the list would wait for the list to load, and an OK
  // pressed before that would lose it. With no rest the line goes away:
  // left empty, it would complete itself to the only folder shown. The
  // line is the chooser's own entry type, which GTK registers by this name.
  GtkWidget* widget = descendant_of_type(chooser, GTK_TYPE_FILE_CHOOSER_WIDGET);
  if (!widget) return;
  const bool line_shown = descendant_of_type(chooser, g_type_from_name("GtkFileChooserEntry")) != nullptr;
  if (!rest.empty()) {
    g_signal_emit_by_name(widget, "location-popup", rest.c_str());
  } else if (line_shown) {
    g_signal_emit_by_name(widget, "location-toggle-popup");
  }
}

// The folder shown and a separator, followed by the folder picked in it if
// any: "/home/me/site/" or "/home/me/site/cgi-bin".
std::string chosen_path(Gtk::FileChooserDialog& chooser) {
  const std::string shown = chooser.get_current_folder();
  const std::string picked = chooser.get_filename();
  if (!picked.empty() && picked != shown) return picked;
  if (!shown.empty() && shown.back() == G_DIR_SEPARATOR) return shown;
  return shown + G_DIR_SEPARATOR_S;
}

// The chooser's file list offers renaming and deleting from its menu; this
// window chooses a folder and changes nothing on disk.
void remove_file_operations(Gtk::FileChooserDialog& chooser) {
  std::vector<Gtk::Widget*> todo{&chooser};
  while (!todo.empty()) {
    Gtk::Widget* w = todo.back();
    todo.pop_back();
    if (GActionGroup* group = gtk_widget_get_action_group(w->gobj(), "item"); G_IS_ACTION_MAP(group)) {
      for (const char* name : {"rename", "delete", "trash"}) {
        if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), name);
            G_IS_SIMPLE_ACTION(action))
          g_simple_action_set_enabled(G_SIMPLE_ACTION(action), FALSE);
      }
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(w)) {
      for (Gtk::Widget* child : container->get_children()) todo.push_back(child);
    }
  }
}

}  // namespace

Gtk::Window* build_BrowseDirWin() {
  auto* chooser = new Gtk::FileChooserDialog("#!/perl -qorver -Select -Output -Directory",
                                             Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  enter_name(*chooser, "BrowseDirWin", *chooser);
  chooser->set_border_width(10);
  keep_above_main(*chooser);
  chooser->set_create_folders(false);
  chooser->set_local_only(true);
  chooser->set_select_multiple(false);
  chooser->set_modal(false);
  // A fixed size the user cannot change: a non-resizable chooser would take
  // its natural size, which is most of the screen.
  Gdk::Geometry fixed{};
  fixed.min_width = fixed.max_width = kChooserWidth;
  fixed.min_height = fixed.max_height = kChooserHeight;
  chooser->set_default_size(kChooserWidth, kChooserHeight);
  chooser->set_geometry_hints(*chooser, fixed, Gdk::HINT_MIN_SIZE | Gdk::HINT_MAX_SIZE);
  remove_file_operations(*chooser);

  auto* cancel = chooser->add_button("Cancel", Gtk::RESPONSE_CANCEL);
  enter_name(*chooser, "cancel_button1", *cancel);
  cancel->set_border_width(1);
  cancel->set_can_default(true);
  auto* ok = chooser->add_button("OK", Gtk::RESPONSE_OK);
  enter_name(*chooser, "BrowseDirSubmit", *ok);
  ok->set_border_width(1);

  // The dialog answers through its buttons' own signals; the response is
  // only the route GTK takes for Escape and the window's close control.
  ok->signal_clicked().connect([chooser, ok] { handle_browse_ok(ok, chooser); });
  cancel->signal_clicked().connect([chooser] { chooser->hide(); });
  chooser->signal_response().connect([chooser](int response) {
    if (response != Gtk::RESPONSE_OK) chooser->hide();
  });
  chooser->signal_delete_event().connect([chooser](GdkEventAny*) {
    chooser->hide();
    return true;
  });
  return chooser;
}

void handle_browse(Gtk::Widget* button, const std::string&) {
  auto& st = app_state();
  auto* main_window = find_named<Gtk::Window>(button, "pqMainWindow");
  if (!main_window) return;
  if (!st.browse_window) {
    st.browse_window = build_BrowseDirWin();
    st.browse_window->set_data(kMainWindowKey, main_window);
  }
  auto* chooser = static_cast<Gtk::FileChooserDialog*>(st.browse_window);
  Gtk::Entry* entry = current_page_entry(*main_window);
  preload(*chooser, entry ? std::string(entry->get_text()) : std::string());
  chooser->show();
  chooser->present();
}

void handle_browse_ok(Gtk::Widget*, Gtk::Window* selector) {
  auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(selector);
  if (!chooser) return;
  Gtk::Window* main_window = main_window_of(*chooser);
  Gtk::Entry* entry = main_window ? current_page_entry(*main_window) : nullptr;
  if (entry) entry->set_text(chosen_path(*chooser));
  chooser->hide();
}

}  // namespace pq

// SPDX-License-Identifier: MIT
#include "gui_fixture.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/shell.hpp"
#include "ui/main_window.hpp"

namespace fs = std::filesystem;

namespace pq::test {

void init_gtk() {
  static bool started = false;
  if (started) return;
  started = true;
  static int argc = 1;
  static char name[] = "gui-test";
  static char* argv_store[] = {name, nullptr};
  static char** argv = argv_store;
  static Gtk::Main kit(argc, argv);
  if (auto settings = Gtk::Settings::get_default()) {
    settings->property_gtk_enable_animations() = false;
  }
}

void drain() {
  for (int i = 0; i < 10000 && Gtk::Main::events_pending(); ++i) Gtk::Main::iteration(false);
}

bool wait_until(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    drain();
    if (done()) return true;
    g_usleep(5000);
  }
  drain();
  return done();
}

TempTree::TempTree(bool with_data) {
  old_cwd_ = fs::current_path();
  std::string pattern = (fs::temp_directory_path() / "pq-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  if (with_data) {
    fs::copy(fs::path(PQ_SOURCE_DIR) / "data", root_, fs::copy_options::recursive);
    // As in the staged tree: the files that hold empty folders in git go.
    std::vector<fs::path> keep_files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.path().filename() == ".keep") keep_files.push_back(entry.path());
    }
    for (const auto& f : keep_files) fs::remove(f);
  }
  fs::current_path(root_);
}

TempTree::~TempTree() {
  std::error_code ec;
  fs::current_path(old_cwd_, ec);
  // A test may have made files read-only or dropped permissions on folders.
  for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

void TempTree::write(const std::string& rel, const std::string& bytes) const {
  std::ofstream out(root_ / rel, std::ios::binary);
  out << bytes;
}

std::string TempTree::read(const std::string& rel) const {
  std::ifstream in(root_ / rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempTree::exists(const std::string& rel) const { return fs::exists(root_ / rel); }

OpenRecorder::OpenRecorder() {
  set_desktop_opener([this](const std::string& uri) { uris.push_back(uri); });
}

OpenRecorder::~OpenRecorder() { set_desktop_opener({}); }

void send_key(Gtk::Window& window, guint keyval, GdkModifierType modifiers) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n_keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = n_keys > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    event->key.group = n_keys > 0 ? static_cast<guint8>(keys[0].group) : 0;
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
  drain();
}

bool press_button(Gtk::Widget& widget, guint button) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget.gobj());
  if (!gdk_window) return false;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  bool handled = false;
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = button;
    event->button.x = 2;
    event->button.y = 2;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    if (type == GDK_BUTTON_PRESS) {
      gboolean result = FALSE;
      g_signal_emit_by_name(widget.gobj(), "button-press-event", event, &result);
      handled = result;
    } else {
      gboolean result = FALSE;
      g_signal_emit_by_name(widget.gobj(), "button-release-event", event, &result);
    }
    gdk_event_free(event);
  }
  drain();
  return handled;
}

std::vector<Gtk::Window*> visible_toplevels(const Gtk::Window* except) {
  std::vector<Gtk::Window*> out;
  GList* list = gtk_window_list_toplevels();
  for (GList* l = list; l; l = l->next) {
    auto* gwin = GTK_WINDOW(l->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(gwin))) continue;
    if (gtk_window_get_window_type(gwin) != GTK_WINDOW_TOPLEVEL) continue;
    Gtk::Window* win = Glib::wrap(gwin);
    if (win != except) out.push_back(win);
  }
  g_list_free(list);
  return out;
}

namespace {
void collect_labels(Gtk::Widget& w, std::vector<std::string>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&w)) out.push_back(label->get_text());
  if (auto* bin = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : bin->get_children()) collect_labels(*child, out);
  }
}
}  // namespace

std::string alert_text(Gtk::Window& alert) {
  auto* close = find_named<Gtk::Button>(&alert, "clsbtn");
  auto* box = close ? dynamic_cast<Gtk::Box*>(close->get_parent()) : nullptr;
  if (!box) return {};
  for (Gtk::Widget* child : box->get_children()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) return label->get_text();
  }
  return {};
}

void close_alerts() {
  GList* list = gtk_window_list_toplevels();
  std::vector<Gtk::Window*> alerts;
  for (GList* l = list; l; l = l->next) {
    Gtk::Window* win = Glib::wrap(GTK_WINDOW(l->data));
    if (win && find_named<Gtk::Button>(win, "clsbtn") && widget_by_name(win, "errwindow") == win) {
      alerts.push_back(win);
    }
  }
  g_list_free(list);
  for (auto* alert : alerts) {
    if (auto* close = find_named<Gtk::Button>(alert, "clsbtn")) close->clicked();
  }
  drain();
}

bool ends_running_loop(const std::function<void()>& trigger, int guard_ms) {
  bool guard_fired = false;
  Glib::signal_idle().connect_once(trigger);
  auto guard = Glib::signal_timeout().connect(
      [&] {
        guard_fired = true;
        gtk_main_quit();
        return false;
      },
      guard_ms);
  gtk_main();
  guard.disconnect();
  return !guard_fired;
}

void send_close_request(Gtk::Window& window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
  drain();
}

Gtk::Window* open_question() {
  for (Gtk::Window* win : visible_toplevels()) {
    if (widget_by_name(win, "askwindow") == win) return win;
  }
  return nullptr;
}

bool answer_question(const std::string& button) {
  Gtk::Window* question = open_question();
  auto* pressed = question ? find_named<Gtk::Button>(question, button) : nullptr;
  if (!pressed) return false;
  pressed->clicked();
  drain();
  return true;
}

void MainWindowTest::SetUp() {
  init_gtk();
  reset_app_state();
  tree_ = std::make_unique<TempTree>(tree_with_data_);
  main_ = build_pqMainWindow();
  main_->show();
  drain();
}

void MainWindowTest::TearDown() {
  close_alerts();
  auto& st = app_state();
  for (Gtk::Window** win : {&st.help_window, &st.save_window, &st.load_window, &st.browse_window,
                            &st.compiled_window, &st.about_window}) {
    delete *win;
    *win = nullptr;
  }
  delete main_;
  main_ = nullptr;
  drain();
  reset_app_state();
  tree_.reset();
}

}  // namespace pq::test

// SPDX-License-Identifier: MIT
// A GTK module (loaded through GTK_MODULES) that marks the first draw of a
// top-level window: once that frame is painted it writes the monotonic
// time in nanoseconds and the window's size to the file descriptor named
// by PQ_FIRST_DRAW_FD, then ends the process at once, so the process's
// peak memory is the one of start-up. Loaded the same way into the program
// and into the bare window, it costs both the same.
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

GtkWidget* drawn_window = nullptr;

gboolean report_and_exit(gpointer) {
  gdk_display_flush(gdk_display_get_default());
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* fd_text = std::getenv("PQ_FIRST_DRAW_FD");
  const int fd = fd_text ? std::atoi(fd_text) : -1;
  if (fd > 2) {
    char line[128];
    const int n = std::snprintf(
        line, sizeof line, "%lld %d %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
        gtk_widget_get_allocated_width(drawn_window), gtk_widget_get_allocated_height(drawn_window));
    if (n > 0 && write(fd, line, static_cast<size_t>(n)) < 0) _exit(3);
  }
  _exit(0);
}

gboolean on_window_draw(GtkWidget* window, cairo_t*, gpointer) {
  if (drawn_window) return FALSE;
  drawn_window = window;
  // Idle callbacks run after the frame clock's paint phase: the frame is done.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, report_and_exit, nullptr, nullptr);
  return FALSE;
}

// GTK emits "draw" only to widgets with a handler (the class's own drawing
// is called directly), so each top-level gets one when it is mapped.
gboolean on_map(GSignalInvocationHint*, guint n_params, const GValue* params, gpointer) {
  if (n_params < 1) return TRUE;
  auto* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (GTK_IS_WINDOW(object)) g_signal_connect_after(object, "draw", G_CALLBACK(on_window_draw), nullptr);
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  // The signal exists once the widget class is; the module loads before that.
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
}

// Preview Style: the page-style fields as a small style sheet, opened in
// the desktop's browser through the sample page beside it.
#include "app/app_state.hpp"
#include "app/shell.hpp"
#include "app/widget_values.hpp"
#include "appearance/appearance.hpp"
#include "appearance/core/style_preview.hpp"
#include "common/core/atomic_file.hpp"

namespace pq {

void handle_preview_style(Gtk::Widget*, Gtk::Window* main_window) {
  const std::string css = fill_preview(preview_values(WidgetValues(main_window)));
  if (write_file_atomically(kStyleDemoCss, css) == WriteOutcome::Ok) {
    open_with_desktop(kStyleDemoPage);
  } else {
    show_alert(kPreviewFailedText, AlertKind::Standalone);
  }
  app_state().abort = false;
}

}  // namespace pq

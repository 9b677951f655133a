// SPDX-License-Identifier: MIT
// Preview Style: the page-style fields as a small style sheet, opened in
// the desktop's browser through the sample page beside it.
#include <fstream>

#include "app/app_state.hpp"
#include "app/shell.hpp"
#include "appearance/appearance.hpp"
#include "appearance/core/style_preview.hpp"
#include "compiler/compiler.hpp"

namespace pq {
namespace {

// True when every byte reached the file.
bool write_whole(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return !out.fail();
}

}  // namespace

void handle_preview_style(Gtk::Widget*, Gtk::Window* main_window) {
  auto& st = app_state();
  // The walk that saves a project gives exactly the texts a saved project
  // would hold, checked or not.
  st.mode = OperationMode::SaveRecords;
  st.output = kPreviewSeed;
  emit_style_settings(main_window);
  st.mode = OperationMode::Idle;
  const std::string buffer = st.output.value_or("");
  st.output.reset();

  const std::string css = fill_preview(preview_values(buffer));
  if (write_whole(kStyleDemoCss, css)) {
    open_with_desktop(kStyleDemoPage);
  } else {
    show_alert(kPreviewFailedText, AlertKind::Standalone);
  }
  st.abort = false;
}

}  // namespace pq

// SPDX-License-Identifier: MIT
// The two writers of a compile or a save. What they do with bytes lives in
// the core; here the mode picks the job and every failure becomes an alert.
#include "app/app_state.hpp"
#include "app/shell.hpp"
#include "app/widget_values.hpp"
#include "common/core/atomic_file.hpp"
#include "compiler/compiler.hpp"
#include "compiler/core/file_output.hpp"

namespace pq {

namespace {

constexpr const char* kTemplatesRoot = "templates";

void show_alerts(const FileAlerts& alerts) {
  for (const auto& alert : alerts) show_alert(alert.text, alert.kind);
}

// Record files replace the old file only once the new text is wholly on
// disk, so a full disk or a crash mid-save never costs a project or the
// defaults.
void save_records(const FilePath& path, const std::string& text) {
  switch (write_file_atomically(path.host, text)) {
    case WriteOutcome::Ok:
      break;
    case WriteOutcome::OpenFailed:
      show_alert(path.shown, AlertKind::FileError);
      break;
    case WriteOutcome::ShortWrite:
      show_alert(kShortWriteText, AlertKind::Standalone);
      break;
  }
}

void restore_defaults_file() {
  const FilePath source = host_file("ref/defaults.pqref.bak");
  const FilePath target = host_file("ref/defaults.pqref");
  const CopyOutcome outcome = copy_file_atomically(source.host, target.host);
  if (outcome.source_open_failed) {
    show_alert(source.shown, AlertKind::FileError);
  } else if (outcome.target_open_failed) {
    show_alert(target.shown, AlertKind::FileError);
  } else {
    if (outcome.read_error) {
      show_alert(read_error_text(source.shown), AlertKind::Standalone);
    }
    if (outcome.write_error) {
      show_alert(write_error_text(target.shown), AlertKind::Standalone);
    }
  }
}

}  // namespace

void write_output_file(Gtk::Widget* /*widget*/, const std::optional<std::string>& path) {
  auto& state = app_state();
  if (state.mode == OperationMode::SetDefault) state.mode = OperationMode::SaveRecords;
  FileAlerts alerts;
  switch (state.mode) {
    case OperationMode::SaveRecords:
    case OperationMode::Compile: {
      if (!path) {
        show_alert("", AlertKind::FileError);
        return;
      }
      if (!state.output) {
        show_alert("All of your fields appear empty", AlertKind::Standalone);
        return;
      }
      if (state.mode == OperationMode::SaveRecords) {
        // Record files are named by the save routine with host separators.
        save_records(host_file(*path), *state.output);
      } else {
        write_script_file(from_directory_form(*path), *state.output,
                          host_file(script_template_path(kTemplatesRoot, state.current_kind)), alerts);
      }
      break;
    }
    case OperationMode::RestoreDefaults:
      restore_defaults_file();
      return;
    default:
      return;
  }
  show_alerts(alerts);
}

void write_support_file(Gtk::Window* main_window) {
  auto& state = app_state();
  SupportPass pass;
  switch (state.mode) {
    case OperationMode::Compile:
      pass = SupportPass::Snippets;
      break;
    case OperationMode::CompileReadme:
      pass = SupportPass::Readme;
      break;
    case OperationMode::CompileEula:
      pass = SupportPass::Eula;
      break;
    default:
      return;
  }
  const ScriptKind kind = state.current_kind;
  const WidgetValues values(main_window);
  const SupportValues filled = support_values(pass, kind, values.text("SiteNameTxt"),
                                              values.text(std::string(widget_prefix(kind)) + "UrlDirTxt"));
  FileAlerts alerts;
  write_support_from(host_file(support_template_path(kTemplatesRoot, pass, kind)),
                     from_directory_form(support_output_path(state.last_output_dir, pass, kind)), filled,
                     alerts);
  show_alerts(alerts);
}

}  // namespace pq

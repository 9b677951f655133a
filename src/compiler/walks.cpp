// SPDX-License-Identifier: MIT
// The nine settings walks. Each reads its page's widgets once and branches
// on the mode: in a compile it appends Perl lines, in every other mode the
// page's setting records. The lines themselves are built in the core.
#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/widget_values.hpp"
#include "compiler/compiler.hpp"
#include "compiler/core/header_lines.hpp"

namespace pq {

namespace {

bool compiling() { return app_state().mode == OperationMode::Compile; }

// Appends what a walk built; on a stop, alerts (which sets abort).
void take_lines(const WalkLines& lines) {
  for (const auto& entry : lines.entries) append_output(entry);
  if (lines.stop) show_alert(lines.stop->text, lines.stop->kind);
}

void append_records(SettingPage page, const SettingValues& values) {
  for (const auto& record : page_records(page, values)) append_output(record);
}

void emit_page(Gtk::Window* main_window, ScriptKind kind) {
  const WidgetValues values(main_window);
  if (!compiling()) {
    append_records(page_of(kind), values);
    return;
  }
  const WalkLines lines = page_lines(kind, values);
  take_lines(lines);
  if (lines.stop || !lines.output_dir) return;
  auto& state = app_state();
  state.last_output_dir = *lines.output_dir;
  write_output_file(main_window, script_path(state.last_output_dir, kind));
}

}  // namespace

void emit_generic_settings(Gtk::Window* main_window) {
  auto& state = app_state();
  const WidgetValues values(main_window);
  // Both forms start the buffer afresh.
  state.output.reset();
  if (compiling()) {
    take_lines(generic_lines(values, state.current_kind));
    return;
  }
  auto* tips = find_named<Gtk::CheckMenuItem>(main_window, "ToolTyps");
  append_output(header_record(static_cast<int>(state.current_kind), !tips || tips->get_active(), state.skin));
  append_records(SettingPage::Generic, values);
}

void emit_style_settings(Gtk::Window* main_window) {
  const WidgetValues values(main_window);
  if (compiling()) {
    take_lines(style_lines(values));
  } else {
    append_records(SettingPage::Style, values);
  }
}

void emit_feedback_settings(Gtk::Window* main_window) { emit_page(main_window, ScriptKind::Feedback); }
void emit_referral_settings(Gtk::Window* main_window) { emit_page(main_window, ScriptKind::Referral); }
void emit_maillist_settings(Gtk::Window* main_window) { emit_page(main_window, ScriptKind::Maillist); }
void emit_search_settings(Gtk::Window* main_window) { emit_page(main_window, ScriptKind::Search); }
void emit_msgboard_settings(Gtk::Window* main_window) { emit_page(main_window, ScriptKind::MsgBoard); }
void emit_guestbook_settings(Gtk::Window* main_window) { emit_page(main_window, ScriptKind::Guestbook); }
void emit_login_settings(Gtk::Window* main_window) { emit_page(main_window, ScriptKind::Login); }

}  // namespace pq

// Writing the settings into a record file and reading one back into the
// widgets of the main window.
#include <cstdio>
#include <string>

#include "app/app_state.hpp"
#include "app/name_table.hpp"
#include "app/shell.hpp"
#include "app/widget_values.hpp"
#include "app/windows.hpp"
#include "appearance/appearance.hpp"
#include "common/core/atomic_file.hpp"
#include "projects/core/project_name.hpp"
#include "projects/core/project_text.hpp"
#include "projects/projects.hpp"

namespace pq {

namespace {

constexpr const char* kDefaultsFile = "ref/defaults.pqref";
constexpr const char* kBackupFile = "ref/defaults.pqref.bak";
constexpr const char* kBlankFile = "ref/defaultsAllBlank.pqref";

// The hidden text box every load reads through. It is created by the first
// load and lives in the main window's table; looking it up there (rather
// than trusting the pointer alone) keeps it tied to this window.
Gtk::TextView& read_buffer_of(Gtk::Window& main) {
  auto& st = app_state();
  auto* reader = find_named<Gtk::TextView>(&main, "datatemp");
  if (!reader) {
    reader = Gtk::manage(new Gtk::TextView);
    enter_name(main, "datatemp", *reader);
  }
  st.read_buffer = reader;
  return *reader;
}

// Puts text into whichever kind of value widget a key has: a multi-line
// text box is emptied and refilled, a combo gets the text in its entry.
void set_value_text(Glib::Object* target, const std::string& value) {
  if (auto* text_box = dynamic_cast<Gtk::TextView*>(target)) {
    auto buffer = text_box->get_buffer();
    buffer->set_text("");
    buffer->insert(buffer->end(), value);
  } else if (auto* combo = dynamic_cast<Gtk::ComboBox*>(target)) {
    if (Gtk::Entry* entry = combo->get_has_entry() ? combo->get_entry() : nullptr) entry->set_text(value);
  } else if (auto* entry = dynamic_cast<Gtk::Entry*>(target)) {
    entry->set_text(value);
  }
}

void apply_record(Gtk::Window& main, const ProjectRecord& record) {
  if (record.flag == "NA") {
    set_value_text(widget_by_name(&main, record.key + "Txt"), record.value);
    return;
  }
  // Setting the state runs the button's own toggled handler, which keeps
  // the field's editability in step. A required field's marker is no
  // option: whatever the file says, it stays ticked.
  const CatalogueEntry* entry = find_setting(record.key);
  const bool required = entry && entry->kind == SettingKind::Required;
  if (auto* check = find_named<Gtk::ToggleButton>(&main, record.key + "Chk")) {
    check->set_active(required || flag_is_on(record.flag));
  }
  if (record.value == "NA") return;
  set_value_text(widget_by_name(&main, record.key + "Txt"), record.value);
}

// The stored page, or, for a page number that names no page, the page the
// notebook already shows.
void apply_page(Gtk::Window& main, int page) {
  auto& st = app_state();
  if (auto* upper = find_named<Gtk::Notebook>(&main, "UpperNotebook")) upper->set_current_page(0);
  auto* lower = find_named<Gtk::Notebook>(&main, "LowerNotebook");
  if (is_valid_kind(page)) {
    st.current_kind = static_cast<ScriptKind>(page);
    if (lower && page < lower->get_n_pages()) lower->set_current_page(page);
  } else if (lower && is_valid_kind(lower->get_current_page())) {
    st.current_kind = static_cast<ScriptKind>(lower->get_current_page());
  }
}

void apply_header(Gtk::Window& main, const ProjectHeader& header) {
  apply_page(main, header.page);
  if (auto* item = find_named<Gtk::CheckMenuItem>(&main, "ToolTyps")) {
    item->set_active(header.tooltips);
    handle_tooltips(item);
    if (static_cast<int>(header.skin_field.size()) != app_state().skin) handle_skin(item, header.skin_field);
  }
}

std::string load_error_text(const std::string& path) {
  return "Error while loading Project Details\nPlease check file:\n" + path + "\nand retry.";
}

// The defaults could not be had: hand over to Restore Defaults, which loads
// the backup and copies it over the defaults file.
void fall_back_to_backup(Gtk::Window& main) {
  app_state().mode = OperationMode::RestoreDefaults;
  handle_restore_defaults(&main, &main);
}

// The field a record cannot carry, named as its page shows it.
std::string unstorable_text(Gtk::Window& main, const CatalogueEntry& entry) {
  std::string name(entry.key);
  if (auto* label = find_named<Gtk::Label>(&main, name + "Label")) name = label->get_text();
  return "-" + name +
         "- holds \"|=|\" or a bar, a line break and a bar,\nwhich a project file cannot store.\n"
         "Project not saved: please change the field and retry.";
}

}  // namespace

bool write_settings_file(Gtk::Window& main, const std::string& path, const SettingValues& values) {
  const auto& st = app_state();
  auto* tips = find_named<Gtk::CheckMenuItem>(&main, "ToolTyps");
  const std::string text =
      project_text(static_cast<int>(st.current_kind), !tips || tips->get_active(), st.skin, values);
  // Record files replace the old file only once the new text is wholly on
  // disk, so a full disk or a crash mid-save never costs a project or the
  // defaults.
  switch (write_file_atomically(path, text)) {
    case WriteOutcome::Ok:
      return true;
    case WriteOutcome::OpenFailed:
      show_alert(path, AlertKind::FileError);
      break;
    case WriteOutcome::ShortWrite:
      show_alert(kShortWriteText, AlertKind::Standalone);
      break;
  }
  return false;
}

bool save_settings_file(Gtk::Widget* window, const std::string& name) {
  auto& st = app_state();
  Gtk::Window* main = main_window_of(window);
  if (!main) return false;
  const unsigned long alerts_before = st.alerts_shown;
  if (auto* lower = find_named<Gtk::Notebook>(main, "LowerNotebook")) {
    if (is_valid_kind(lower->get_current_page()))
      st.current_kind = static_cast<ScriptKind>(lower->get_current_page());
  }
  std::string path;
  if (st.mode == OperationMode::Idle) {
    const auto project_path = project_file_path(name);
    if (!project_path) {
      // "." or "..": proj/ itself or its parent, which no file can replace.
      show_alert("proj/" + name, AlertKind::FileError);
      st.abort = false;
      return false;
    }
    st.mode = OperationMode::SaveRecords;
    path = *project_path;
  } else if (st.mode == OperationMode::SetDefault) {
    path = kDefaultsFile;
  } else {
    return false;
  }
  const MapSettingValues values = read_settings(main);
  // A value the format cannot carry would come back cut: nothing is written.
  if (const CatalogueEntry* entry = first_unstorable_setting(values)) {
    show_alert(unstorable_text(*main, *entry), AlertKind::Standalone);
  } else {
    write_settings_file(*main, path, values);
  }
  st.abort = false;
  st.mode = OperationMode::Idle;
  const bool saved = st.alerts_shown == alerts_before;
  if (saved) remember_settings(*main);
  return saved;
}

void load_settings_file(Gtk::Widget* window, const std::string& name) {
  auto& st = app_state();
  Gtk::Window* main = main_window_of(window);
  if (!main) return;
  Gtk::TextView& reader = read_buffer_of(*main);

  std::string path;
  bool defaults = false;
  bool blank_set = false;
  switch (st.mode) {
    case OperationMode::LoadDefaults:
      blank_set = name == "BlankAll";
      defaults = !blank_set;
      path = blank_set ? kBlankFile : kDefaultsFile;
      break;
    case OperationMode::LoadProject: {
      const auto project_path = project_file_path(name);
      if (!project_path) {
        show_alert(name_problem_message(NameProblem::Forbidden), AlertKind::Standalone);
        return;
      }
      path = *project_path;
      break;
    }
    case OperationMode::RestoreDefaults:
      path = kBackupFile;
      break;
    default:
      return;
  }

  // Read as bytes: line ends are the text cutter's business. Only a
  // regular file is read: a pipe or a device in its place would block.
  std::FILE* file = open_regular_file(path);
  if (!file) {
    if (defaults) {
      fall_back_to_backup(*main);
    } else {
      show_alert(project_bytes_to_utf8(path), AlertKind::FileError);
    }
    return;
  }
  std::string bytes;
  const bool read_error = read_pieces(file, [&bytes](std::string_view piece) {
                            bytes.append(piece);
                            return true;
                          }).read_error;
  std::fclose(file);

  auto buffer = reader.get_buffer();
  buffer->set_text(project_bytes_to_utf8(bytes));
  const std::string text = buffer->get_text(true);
  if (read_error || text.empty()) {
    buffer->set_text("");
    if (defaults) {
      fall_back_to_backup(*main);
    } else {
      show_alert(load_error_text(project_bytes_to_utf8(path)), AlertKind::Standalone);
    }
    return;
  }

  // Lengths carry the numbers (page, tooltips, flags), so the file is cut as
  // the bytes it holds; only what goes into a widget is decoded.
  const ParsedProject parsed = parse_project_bytes(bytes);
  for (const ProjectRecord& record : parsed.records) apply_record(*main, record);
  if (!blank_set && parsed.header) apply_header(*main, *parsed.header);
  if (st.mode == OperationMode::LoadProject) {
    // A name that is not UTF-8 is shown, and offered again, as Latin-1.
    st.project_name = project_bytes_to_utf8(name);
    main->set_title(window_title(st.project_name));
  }
  buffer->set_text("");
  remember_settings(*main);
}

}  // namespace pq

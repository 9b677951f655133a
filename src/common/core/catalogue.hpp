// SPDX-License-Identifier: MIT
// The 41 settings a project holds, in the order their records are written,
// with the widgets that hold them; their records all follow one rule
// (setting_record).
#pragma once

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/script_kind.hpp"

namespace pq {

enum class SettingKind {
  Required,   // entry; its check button only marks it, the flag is always "11"
  Optional,   // entry or text box; the flag follows the check button
  OutputDir,  // entry holding a folder, written in directory form
  Choice,     // combo box; no check button, the flag is always "NA"
  Switch,     // check button alone; the value is always "NA"
};

enum class ValueWidget { None, Entry, TextBox, Combo };

// The walk that owns a key: the two upper pages, then the seven script pages
// in the order of the lower notebook.
enum class SettingPage : int {
  Generic = 0,
  Style = 1,
  Feedback = 2,
  Referral = 3,
  Maillist = 4,
  Search = 5,
  MsgBoard = 6,
  Guestbook = 7,
  Login = 8,
};

constexpr SettingPage page_of(ScriptKind kind) {
  return static_cast<SettingPage>(static_cast<int>(kind) + 2);
}

struct CatalogueEntry {
  std::string_view key;
  SettingPage page;
  SettingKind kind;
  ValueWidget value_widget;

  bool has_check() const { return kind != SettingKind::Choice; }
  bool has_value_widget() const { return kind != SettingKind::Switch; }
  std::string value_widget_name() const { return std::string(key) + "Txt"; }
  std::string check_widget_name() const { return std::string(key) + "Chk"; }
};

inline constexpr std::size_t kSettingCount = 41;

const std::array<CatalogueEntry, kSettingCount>& settings_catalogue();

// The keys one walk writes, in record order.
std::span<const CatalogueEntry> settings_of(SettingPage page);

// nullptr for a key the catalogue does not hold.
const CatalogueEntry* find_setting(std::string_view key);

// What the settings are read from: the main window's widgets in the
// program, a plain table in tests and in the command-line tool. A widget
// that does not exist reads as an empty text or an inactive button.
class SettingValues {
 public:
  virtual ~SettingValues() = default;
  // The whole text of an entry or text box, or the text of a combo's entry.
  virtual std::string text(std::string_view widget_name) const = 0;
  virtual bool active(std::string_view widget_name) const = 0;
};

class MapSettingValues : public SettingValues {
 public:
  std::string text(std::string_view widget_name) const override;
  bool active(std::string_view widget_name) const override;

  void set_text(const std::string& widget_name, std::string value) { texts_[widget_name] = std::move(value); }
  void set_active(const std::string& widget_name, bool on) { checks_[widget_name] = on; }

 private:
  std::map<std::string, std::string, std::less<>> texts_;
  std::map<std::string, bool, std::less<>> checks_;
};

// One record line: "|<key>|=|<value>|=|<flag>|", the value in directory
// form for an output folder and "NA" for a switch, the flag "11" for a
// required field, "NA" for a choice and "11" or "0" by the check button
// otherwise; the last record of the catalogue lacks its closing bar.
std::string setting_record(const CatalogueEntry& entry, std::string_view value, bool active);

// True when a record can carry `value` and read it back whole: the reader
// cuts a file at every bar, line break, bar and a record at "|=|", so the
// value may form neither, alone or with the bars around it.
bool storable_in_record(std::string_view value);

// The first setting, in record order, whose value no record can carry; a
// save that met one would lose part of it. nullptr when all can be stored.
const CatalogueEntry* first_unstorable_setting(const SettingValues& values);

// The records of one walk, read from `values`, in record order.
std::vector<std::string> page_records(SettingPage page, const SettingValues& values);

// The header record: the page digit p written p+1 times, "11" or "0" for the
// tooltips switch, the skin digit s written s times.
std::string header_record(int page, bool tooltips, int skin);

}  // namespace pq

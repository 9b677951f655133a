// SPDX-License-Identifier: MIT
#include "common/core/catalogue.hpp"

#include <algorithm>

#include "common/core/perl_text.hpp"

namespace pq {

namespace {

using P = SettingPage;
using K = SettingKind;
using W = ValueWidget;

constexpr std::array<CatalogueEntry, kSettingCount> kCatalogue = {{
    {"PerlPath", P::Generic, K::Required, W::Entry},
    {"SiteName", P::Generic, K::Required, W::Entry},
    {"HomePageUrl", P::Generic, K::Required, W::Entry},
    {"AdminEmail", P::Generic, K::Required, W::Entry},
    {"SendmailPath", P::Generic, K::Required, W::Entry},
    {"BannerPath", P::Style, K::Optional, W::Entry},
    {"BgColor", P::Style, K::Optional, W::Entry},
    {"FgColor", P::Style, K::Optional, W::Entry},
    {"FontFamily", P::Style, K::Optional, W::Entry},
    {"LinkColor", P::Style, K::Optional, W::Entry},
    {"LinkHoverColor", P::Style, K::Optional, W::Entry},
    {"BodyAlign", P::Style, K::Choice, W::Combo},
    {"FontSize", P::Style, K::Choice, W::Combo},
    {"TableBorder", P::Style, K::Choice, W::Combo},
    {"FeedbackUrlDir", P::Feedback, K::Required, W::Entry},
    {"FeedbackOpDir", P::Feedback, K::OutputDir, W::Entry},
    {"ReferralUrlDir", P::Referral, K::Required, W::Entry},
    {"ReferralAdminMessage", P::Referral, K::Optional, W::TextBox},
    {"ReferralOpDir", P::Referral, K::OutputDir, W::Entry},
    {"MaillistUrlDir", P::Maillist, K::Required, W::Entry},
    {"MaillistAdminMessage", P::Maillist, K::Optional, W::TextBox},
    {"MaillistAllowSendList", P::Maillist, K::Switch, W::None},
    {"MaillistOpDir", P::Maillist, K::OutputDir, W::Entry},
    {"SearchUrlDir", P::Search, K::Required, W::Entry},
    {"SearchStartPath", P::Search, K::Required, W::Entry},
    {"SearchStartUrl", P::Search, K::Required, W::Entry},
    {"SrchExcldDirs", P::Search, K::Optional, W::Entry},
    {"SrchExcldFyles", P::Search, K::Optional, W::Entry},
    {"SearchOpDir", P::Search, K::OutputDir, W::Entry},
    {"MsgBoardUrlDir", P::MsgBoard, K::Required, W::Entry},
    {"MsgBoardTitle", P::MsgBoard, K::Required, W::Entry},
    {"MsgBoardDisableHtml", P::MsgBoard, K::Switch, W::None},
    {"MsgBoardAllowEmail", P::MsgBoard, K::Switch, W::None},
    {"MsgBoardOpDir", P::MsgBoard, K::OutputDir, W::Entry},
    {"GuestbookUrlDir", P::Guestbook, K::Required, W::Entry},
    {"GuestbookOpDir", P::Guestbook, K::OutputDir, W::Entry},
    {"LoginUrlDir", P::Login, K::Required, W::Entry},
    {"MembersUrl", P::Login, K::Required, W::Entry},
    {"LoginAdminMessage", P::Login, K::Optional, W::TextBox},
    {"LoginMaillistPath", P::Login, K::Optional, W::Entry},
    {"LoginOpDir", P::Login, K::OutputDir, W::Entry},
}};

}  // namespace

const std::array<CatalogueEntry, kSettingCount>& settings_catalogue() { return kCatalogue; }

std::span<const CatalogueEntry> settings_of(SettingPage page) {
  std::size_t first = 0;
  while (first < kCatalogue.size() && kCatalogue[first].page != page) ++first;
  std::size_t last = first;
  while (last < kCatalogue.size() && kCatalogue[last].page == page) ++last;
  return std::span<const CatalogueEntry>(kCatalogue.data() + first, last - first);
}

const CatalogueEntry* find_setting(std::string_view key) {
  for (const auto& entry : kCatalogue) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::string MapSettingValues::text(std::string_view widget_name) const {
  const auto it = texts_.find(widget_name);
  return it == texts_.end() ? std::string() : it->second;
}

bool MapSettingValues::active(std::string_view widget_name) const {
  const auto it = checks_.find(widget_name);
  return it != checks_.end() && it->second;
}

// Every record follows one rule: "|", the key, "|=|", the value, "|=|", the
// flag, "|". The value is the widget's text (in directory form for an output
// folder; "NA" for a switch, which has no text). The flag is "11" for a
// required field, "NA" for a choice, and "11" or "0" with the check button
// otherwise. Record 41 closes every project file and is written without its
// closing bar: the reader cuts the file at bar, line feed, bar, so a bar left
// on the last flag would turn an off "0" into a two-character flag that
// reads as on.
std::string setting_record(const CatalogueEntry& entry, std::string_view value, bool active) {
  std::string record = "|";
  record += entry.key;
  record += "|=|";
  switch (entry.kind) {
    case SettingKind::Switch:
      record += "NA";
      break;
    case SettingKind::OutputDir:
      record += normalise_output_dir(value);
      break;
    default:
      record += value;
  }
  record += "|=|";
  switch (entry.kind) {
    case SettingKind::Required:
      record += "11";
      break;
    case SettingKind::Choice:
      record += "NA";
      break;
    default:
      record += active ? "11" : "0";
  }
  if (entry.key != kCatalogue.back().key) record += '|';
  return record;
}

bool storable_in_record(std::string_view value) {
  // The value is read up to the first "|=|" after the key's.
  std::string tail(value);
  tail += "|=|";
  if (tail.find("|=|") != value.size()) return false;
  // Line ends are read as line feeds before the file is cut.
  std::string framed = "|";
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
    framed.push_back(value[i]);
  }
  framed += '|';
  return framed.find("|\n|") == std::string::npos;
}

const CatalogueEntry* first_unstorable_setting(const SettingValues& values) {
  for (const auto& entry : kCatalogue) {
    if (!entry.has_value_widget()) continue;
    std::string value = values.text(entry.value_widget_name());
    if (entry.kind == SettingKind::OutputDir) value = normalise_output_dir(value);
    if (!storable_in_record(value)) return &entry;
  }
  return nullptr;
}

std::vector<std::string> page_records(SettingPage page, const SettingValues& values) {
  std::vector<std::string> records;
  for (const auto& entry : settings_of(page)) {
    const std::string value =
        entry.has_value_widget() ? values.text(entry.value_widget_name()) : std::string();
    const bool active = entry.has_check() && values.active(entry.check_widget_name());
    records.push_back(setting_record(entry, value, active));
  }
  return records;
}

std::string header_record(int page, bool tooltips, int skin) {
  page = std::clamp(page, 0, 9);
  skin = std::clamp(skin, 0, 9);
  std::string record(static_cast<std::size_t>(page + 1), static_cast<char>('0' + page));
  record += "|=|";
  record += tooltips ? "11" : "0";
  record += "|=|";
  record.append(static_cast<std::size_t>(skin), static_cast<char>('0' + skin));
  record += "|";
  return record;
}

}  // namespace pq

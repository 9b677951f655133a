#include "common/core/catalogue.hpp"

#include <algorithm>

#include "common/core/perl_text.hpp"

namespace pq {

namespace {

using P = SettingPage;
using K = SettingKind;
using W = ValueWidget;

// Record 41 closes every project file and is written without its closing
// bar: the reader cuts the file at bar, line feed, bar, so a bar left on the
// last flag would turn an off "0" into a two-character flag that reads as on.
constexpr std::array<CatalogueEntry, kSettingCount> kCatalogue = {{
    {"PerlPath", P::Generic, K::Required, W::Entry, "|PerlPath|=|%s|=|11|", ""},
    {"SiteName", P::Generic, K::Required, W::Entry, "|SiteName|=|%s|=|11|", ""},
    {"HomePageUrl", P::Generic, K::Required, W::Entry, "|HomePageUrl|=|%s|=|11|", ""},
    {"AdminEmail", P::Generic, K::Required, W::Entry, "|AdminEmail|=|%s|=|11|", ""},
    {"SendmailPath", P::Generic, K::Required, W::Entry, "|SendmailPath|=|%s|=|11|", ""},
    {"BannerPath", P::Style, K::Optional, W::Entry, "|BannerPath|=|%s|=|11|", "|BannerPath|=|%s|=|0|"},
    {"BgColor", P::Style, K::Optional, W::Entry, "|BgColor|=|%s|=|11|", "|BgColor|=|%s|=|0|"},
    {"FgColor", P::Style, K::Optional, W::Entry, "|FgColor|=|%s|=|11|", "|FgColor|=|%s|=|0|"},
    {"FontFamily", P::Style, K::Optional, W::Entry, "|FontFamily|=|%s|=|11|", "|FontFamily|=|%s|=|0|"},
    {"LinkColor", P::Style, K::Optional, W::Entry, "|LinkColor|=|%s|=|11|", "|LinkColor|=|%s|=|0|"},
    {"LinkHoverColor", P::Style, K::Optional, W::Entry, "|LinkHoverColor|=|%s|=|11|",
     "|LinkHoverColor|=|%s|=|0|"},
    {"BodyAlign", P::Style, K::Choice, W::Combo, "|BodyAlign|=|%s|=|NA|", ""},
    {"FontSize", P::Style, K::Choice, W::Combo, "|FontSize|=|%s|=|NA|", ""},
    {"TableBorder", P::Style, K::Choice, W::Combo, "|TableBorder|=|%s|=|NA|", ""},
    {"FeedbackUrlDir", P::Feedback, K::Required, W::Entry, "|FeedbackUrlDir|=|%s|=|11|", ""},
    {"FeedbackOpDir", P::Feedback, K::OutputDir, W::Entry, "|FeedbackOpDir|=|%s|=|11|",
     "|FeedbackOpDir|=|%s|=|0|"},
    {"ReferralUrlDir", P::Referral, K::Required, W::Entry, "|ReferralUrlDir|=|%s|=|11|", ""},
    {"ReferralAdminMessage", P::Referral, K::Optional, W::TextBox, "|ReferralAdminMessage|=|%s|=|11|",
     "|ReferralAdminMessage|=|%s|=|0|"},
    {"ReferralOpDir", P::Referral, K::OutputDir, W::Entry, "|ReferralOpDir|=|%s|=|11|",
     "|ReferralOpDir|=|%s|=|0|"},
    {"MaillistUrlDir", P::Maillist, K::Required, W::Entry, "|MaillistUrlDir|=|%s|=|11|", ""},
    {"MaillistAdminMessage", P::Maillist, K::Optional, W::TextBox, "|MaillistAdminMessage|=|%s|=|11|",
     "|MaillistAdminMessage|=|%s|=|0|"},
    {"MaillistAllowSendList", P::Maillist, K::Switch, W::None, "|MaillistAllowSendList|=|NA|=|11|",
     "|MaillistAllowSendList|=|NA|=|0|"},
    {"MaillistOpDir", P::Maillist, K::OutputDir, W::Entry, "|MaillistOpDir|=|%s|=|11|",
     "|MaillistOpDir|=|%s|=|0|"},
    {"SearchUrlDir", P::Search, K::Required, W::Entry, "|SearchUrlDir|=|%s|=|11|", ""},
    {"SearchStartPath", P::Search, K::Required, W::Entry, "|SearchStartPath|=|%s|=|11|", ""},
    {"SearchStartUrl", P::Search, K::Required, W::Entry, "|SearchStartUrl|=|%s|=|11|", ""},
    {"SrchExcldDirs", P::Search, K::Optional, W::Entry, "|SrchExcldDirs|=|%s|=|11|",
     "|SrchExcldDirs|=|%s|=|0|"},
    {"SrchExcldFyles", P::Search, K::Optional, W::Entry, "|SrchExcldFyles|=|%s|=|11|",
     "|SrchExcldFyles|=|%s|=|0|"},
    {"SearchOpDir", P::Search, K::OutputDir, W::Entry, "|SearchOpDir|=|%s|=|11|", "|SearchOpDir|=|%s|=|0|"},
    {"MsgBoardUrlDir", P::MsgBoard, K::Required, W::Entry, "|MsgBoardUrlDir|=|%s|=|11|", ""},
    {"MsgBoardTitle", P::MsgBoard, K::Required, W::Entry, "|MsgBoardTitle|=|%s|=|11|", ""},
    {"MsgBoardDisableHtml", P::MsgBoard, K::Switch, W::None, "|MsgBoardDisableHtml|=|NA|=|11|",
     "|MsgBoardDisableHtml|=|NA|=|0|"},
    {"MsgBoardAllowEmail", P::MsgBoard, K::Switch, W::None, "|MsgBoardAllowEmail|=|NA|=|11|",
     "|MsgBoardAllowEmail|=|NA|=|0|"},
    {"MsgBoardOpDir", P::MsgBoard, K::OutputDir, W::Entry, "|MsgBoardOpDir|=|%s|=|11|",
     "|MsgBoardOpDir|=|%s|=|0|"},
    {"GuestbookUrlDir", P::Guestbook, K::Required, W::Entry, "|GuestbookUrlDir|=|%s|=|11|", ""},
    {"GuestbookOpDir", P::Guestbook, K::OutputDir, W::Entry, "|GuestbookOpDir|=|%s|=|11|",
     "|GuestbookOpDir|=|%s|=|0|"},
    {"LoginUrlDir", P::Login, K::Required, W::Entry, "|LoginUrlDir|=|%s|=|11|", ""},
    {"MembersUrl", P::Login, K::Required, W::Entry, "|MembersUrl|=|%s|=|11|", ""},
    {"LoginAdminMessage", P::Login, K::Optional, W::TextBox, "|LoginAdminMessage|=|%s|=|11|",
     "|LoginAdminMessage|=|%s|=|0|"},
    {"LoginMaillistPath", P::Login, K::Optional, W::Entry, "|LoginMaillistPath|=|%s|=|11|",
     "|LoginMaillistPath|=|%s|=|0|"},
    {"LoginOpDir", P::Login, K::OutputDir, W::Entry, "|LoginOpDir|=|%s|=|11", "|LoginOpDir|=|%s|=|0"},
}};

std::string fill_format(std::string_view format, std::string_view value) {
  std::string out(format);
  const auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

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

std::string setting_record(const CatalogueEntry& entry, std::string_view value, bool active) {
  std::string_view format = entry.on_format;
  if (!entry.off_format.empty() && !active) format = entry.off_format;
  switch (entry.kind) {
    case SettingKind::Switch:
      return std::string(format);
    case SettingKind::OutputDir:
      return fill_format(format, normalise_output_dir(value));
    default:
      return fill_format(format, value);
  }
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

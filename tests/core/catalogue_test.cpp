// SPDX-License-Identifier: MIT
#include "common/core/catalogue.hpp"

#include <gtest/gtest.h>

#include "common/core/perl_text.hpp"
#include "compiler/core/header_lines.hpp"
#include "projects/core/project_text.hpp"

namespace pq {
namespace {

// Record order and kind of every setting: R required, O optional, D output
// folder, C choice, S switch.
struct Row {
  const char* key;
  char kind;
};
constexpr Row kRows[] = {
    {"PerlPath", 'R'},
    {"SiteName", 'R'},
    {"HomePageUrl", 'R'},
    {"AdminEmail", 'R'},
    {"SendmailPath", 'R'},
    {"BannerPath", 'O'},
    {"BgColor", 'O'},
    {"FgColor", 'O'},
    {"FontFamily", 'O'},
    {"LinkColor", 'O'},
    {"LinkHoverColor", 'O'},
    {"BodyAlign", 'C'},
    {"FontSize", 'C'},
    {"TableBorder", 'C'},
    {"FeedbackUrlDir", 'R'},
    {"FeedbackOpDir", 'D'},
    {"ReferralUrlDir", 'R'},
    {"ReferralAdminMessage", 'O'},
    {"ReferralOpDir", 'D'},
    {"MaillistUrlDir", 'R'},
    {"MaillistAdminMessage", 'O'},
    {"MaillistAllowSendList", 'S'},
    {"MaillistOpDir", 'D'},
    {"SearchUrlDir", 'R'},
    {"SearchStartPath", 'R'},
    {"SearchStartUrl", 'R'},
    {"SrchExcldDirs", 'O'},
    {"SrchExcldFyles", 'O'},
    {"SearchOpDir", 'D'},
    {"MsgBoardUrlDir", 'R'},
    {"MsgBoardTitle", 'R'},
    {"MsgBoardDisableHtml", 'S'},
    {"MsgBoardAllowEmail", 'S'},
    {"MsgBoardOpDir", 'D'},
    {"GuestbookUrlDir", 'R'},
    {"GuestbookOpDir", 'D'},
    {"LoginUrlDir", 'R'},
    {"MembersUrl", 'R'},
    {"LoginAdminMessage", 'O'},
    {"LoginMaillistPath", 'O'},
    {"LoginOpDir", 'D'},
};

TEST(Catalogue, HoldsTheFortyOneKeysInRecordOrder) {
  const auto& catalogue = settings_catalogue();
  ASSERT_EQ(std::size(kRows), catalogue.size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(catalogue[i].key, kRows[i].key) << i;
    EXPECT_EQ(find_setting(kRows[i].key), &catalogue[i]);
  }
  EXPECT_EQ(find_setting("SrchExcldFiles"), nullptr);
  // Only the three message keys live in multi-line text boxes; the project
  // reader tells them apart by that part of the key.
  for (const auto& entry : catalogue) {
    EXPECT_EQ(entry.value_widget == ValueWidget::TextBox,
              entry.key.find("AdminMessage") != std::string_view::npos)
        << entry.key;
  }
}

TEST(Catalogue, EveryKeysRecordInBothCheckStates) {
  const std::string value = "v a|l\nue";
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const CatalogueEntry& entry = settings_catalogue()[i];
    const std::string key = kRows[i].key;
    const char kind = kRows[i].kind;
    const std::string written = kind == 'S' ? "NA" : kind == 'D' ? "v a|l\nue\\" : value;
    const std::string close = i + 1 == std::size(kRows) ? "" : "|";
    const std::string on_flag = kind == 'C' ? "NA" : "11";
    const std::string off_flag = kind == 'R' ? "11" : kind == 'C' ? "NA" : "0";
    EXPECT_EQ(setting_record(entry, value, true), "|" + key + "|=|" + written + "|=|" + on_flag + close);
    EXPECT_EQ(setting_record(entry, value, false), "|" + key + "|=|" + written + "|=|" + off_flag + close);
  }
  EXPECT_EQ(setting_record(*find_setting("LoginOpDir"), "output/login", false),
            "|LoginOpDir|=|output\\login\\|=|0");
  EXPECT_EQ(setting_record(*find_setting("FeedbackOpDir"), "", true), "|FeedbackOpDir|=|\\|=|11|");
  EXPECT_EQ(setting_record(*find_setting("SiteName"), "", true), "|SiteName|=||=|11|");
  EXPECT_EQ(setting_record(*find_setting("SiteName"), "100%s %d", true), "|SiteName|=|100%s %d|=|11|");
}

TEST(Catalogue, WalksCoverTheCatalogueInPageOrder) {
  const int sizes[] = {5, 9, 2, 3, 4, 6, 5, 2, 5};
  std::size_t total = 0;
  for (int page = 0; page < 9; ++page) {
    const auto keys = settings_of(static_cast<SettingPage>(page));
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(sizes[page])) << page;
    EXPECT_EQ(keys.data(), settings_catalogue().data() + total) << page;
    total += keys.size();
  }
  EXPECT_EQ(total, kSettingCount);
  EXPECT_EQ(settings_of(page_of(ScriptKind::Search)).front().key, "SearchUrlDir");
}

TEST(HeaderRecord, CarriesPageTooltipsAndSkinByLength) {
  EXPECT_EQ(header_record(0, true, 0), "0|=|11|=||");
  EXPECT_EQ(header_record(5, true, 2), "555555|=|11|=|22|");
  EXPECT_EQ(header_record(6, false, 5), "6666666|=|0|=|55555|");
  EXPECT_EQ(header_record(3, false, 1), "3333|=|0|=|1|");
}

// A whole save, read back by the project reader: every key comes back with
// its text and check state, however the text looks.
TEST(PageRecords, ASaveReadsBackThroughTheProjectReader) {
  MapSettingValues values;
  for (const auto& entry : settings_catalogue()) {
    if (entry.has_value_widget())
      values.set_text(entry.value_widget_name(), std::string(entry.key) + " text");
  }
  values.set_text("ReferralAdminMessageTxt", "Dear \"user\",\nthanks\n");
  values.set_text("SrchExcldDirsTxt", "a||b|");
  values.set_text("MaillistOpDirTxt", "C:/web/out");
  values.set_text("LoginOpDirTxt", "output/login");
  values.set_active("BgColorChk", true);
  values.set_active("MsgBoardAllowEmailChk", true);

  std::vector<std::string> lines = {header_record(4, true, 3)};
  for (int page = 0; page < 9; ++page) {
    for (auto& record : page_records(static_cast<SettingPage>(page), values))
      lines.push_back(std::move(record));
  }
  ASSERT_EQ(lines.size(), kSettingCount + 1);
  const ParsedProject parsed = parse_project_text(join_entries(lines));
  ASSERT_TRUE(parsed.header);
  EXPECT_EQ(parsed.header->page, 4);
  EXPECT_EQ(parsed.header->skin_field, "333");
  ASSERT_EQ(parsed.records.size(), kSettingCount);
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const CatalogueEntry& entry = settings_catalogue()[i];
    const ProjectRecord& record = parsed.records[i];
    EXPECT_EQ(record.key, entry.key);
    if (entry.kind == SettingKind::Switch) {
      EXPECT_EQ(record.value, "NA");
    } else if (entry.kind == SettingKind::OutputDir) {
      EXPECT_EQ(record.value, normalise_output_dir(values.text(entry.value_widget_name()))) << entry.key;
    } else {
      EXPECT_EQ(record.value, values.text(entry.value_widget_name())) << entry.key;
    }
    const bool expect_on = entry.kind == SettingKind::Required || values.active(entry.check_widget_name());
    if (entry.kind == SettingKind::Choice) {
      EXPECT_EQ(record.flag, "NA");
    } else {
      EXPECT_EQ(flag_is_on(record.flag), expect_on) << entry.key;
    }
  }
  EXPECT_EQ(parsed.records.back().value, "output\\login\\");
  EXPECT_EQ(parsed.records[22].value, "C:\\web\\out\\");
}

}  // namespace
}  // namespace pq

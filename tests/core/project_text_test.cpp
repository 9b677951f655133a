// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/core/catalogue.hpp"
#include "projects/core/project_list.hpp"
#include "projects/core/project_name.hpp"
#include "projects/core/project_text.hpp"

namespace pq {
namespace {

std::vector<std::string> keys_of(const ParsedProject& parsed) {
  std::vector<std::string> keys;
  for (const auto& r : parsed.records) keys.push_back(r.key);
  return keys;
}

TEST(ProjectText, WorkedExampleCutsIntoHeaderAndThreeRecords) {
  const std::string text =
      "3333|=|0|=|22|\n"
      "|SiteName|=|Example Site|=|11|\n"
      "|FontSize|=|12px|=|NA|\n"
      "|MaillistAllowSendList|=|NA|=|0";
  const ParsedProject parsed = parse_project_text(text);
  ASSERT_TRUE(parsed.header);
  EXPECT_EQ(parsed.header->page, 3);
  EXPECT_FALSE(parsed.header->tooltips);
  EXPECT_EQ(parsed.header->skin_field, "22");
  ASSERT_EQ(parsed.records.size(), 3u);
  EXPECT_EQ(parsed.records[0].key, "SiteName");
  EXPECT_EQ(parsed.records[0].value, "Example Site");
  EXPECT_EQ(parsed.records[0].flag, "11");
  EXPECT_EQ(parsed.records[1].key, "FontSize");
  EXPECT_EQ(parsed.records[1].value, "12px");
  EXPECT_EQ(parsed.records[1].flag, "NA");
  EXPECT_EQ(parsed.records[2].key, "MaillistAllowSendList");
  EXPECT_EQ(parsed.records[2].value, "NA");
  EXPECT_EQ(parsed.records[2].flag, "0");
  EXPECT_FALSE(flag_is_on(parsed.records[2].flag));
}

TEST(ProjectText, HeaderFieldsAreReadByTheirLengths) {
  struct Case {
    const char* text;
    bool has_header;
    int page;
    bool tooltips;
    const char* skin_field;
  } cases[] = {
      {"0|=|11|=||\n|A|=|a|=|0", true, 0, true, ""},
      {"666666|=|11|=|55555|\n|A|=|a|=|0", true, 5, true, "55555"},
      {"7777777|=|0|=|1|\n|A|=|a|=|0", true, 6, false, "1"},
      // Only lengths count, never the digits.
      {"abc|=|x|=|zz|\n|A|=|a|=|0", true, 2, false, "zz"},
      // Tooltips: one character is off; any other length, empty included, is on.
      {"0|=||=||\n|A|=|a|=|0", true, 0, true, ""},
      {"0|=|111|=||\n|A|=|a|=|0", true, 0, true, ""},
      // Page lengths outside 1..7 are handed on for the caller to judge.
      {"|=|0|=||\n|A|=|a|=|0", true, -1, false, ""},
      {"88888888|=|0|=||\n|A|=|a|=|0", true, 7, false, ""},
      // A header-only file keeps its closing bar, which lands in the skin field.
      {"0|=|11|=|22|", true, 0, true, "22|"},
      {"0|=|11|=||", true, 0, true, "|"},
      // The skin field takes everything after the second break.
      {"0|=|11|=|22|=|x|\n|A|=|a|=|0", true, 0, true, "22|=|x"},
      // No line of its own for the header: the first setting is taken as one.
      {"|SiteName|=|My Site|=|11|\n|A|=|a|=|0", true, 8, true, "11"},
      {"0|=|11|\n|A|=|a|=|0", false, 0, false, ""},
      {"", false, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedProject parsed = parse_project_text(c.text);
    ASSERT_EQ(parsed.header.has_value(), c.has_header);
    if (!c.has_header) continue;
    EXPECT_EQ(parsed.header->page, c.page);
    EXPECT_EQ(parsed.header->tooltips, c.tooltips);
    EXPECT_EQ(parsed.header->skin_field, c.skin_field);
  }
  // The setting taken as a header is not also applied as a setting.
  EXPECT_EQ(keys_of(parse_project_text("|SiteName|=|My Site|=|11|\n|A|=|a|=|0")),
            std::vector<std::string>{"A"});
  EXPECT_TRUE(parse_project_text("0|=|11|=|22|").records.empty());
}

TEST(ProjectText, AwkwardRecordsCutAsTheGrammarSays) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<ProjectRecord> records;
  } cases[] = {
      {"empty value and empty flag", "0|=|0|=||\n|K|=||=|", {{"K", "", ""}}},
      {"a value holding the field break loses its tail to the flag",
       "0|=|0|=||\n|K|=|x|=|y|=|0",
       {{"K", "x", "y|=|0"}}},
      {"a closing bar on the last record stays on its flag", "0|=|0|=||\n|K|=|v|=|0|", {{"K", "v", "0|"}}},
      {"a value holding the record break is cut in two and both halves are dropped",
       "0|=|0|=||\n|K|=|a|\n|b|=|11|\n|L|=|l|=|0",
       {{"L", "l", "0"}}},
      {"a message starting with line feed and bar loses its record",
       "0|=|0|=||\n|ReferralAdminMessage|=|\n|tail|=|11|\n|L|=|l|=|0",
       {{"L", "l", "0"}}},
      {"multi-line values keep their line feeds",
       "0|=|0|=||\n|LoginAdminMessage|=|one\ntwo\n\nthree|=|11|\n|L|=|l|=|0",
       {{"LoginAdminMessage", "one\ntwo\n\nthree", "11"}, {"L", "l", "0"}}},
      {"pieces with fewer than three fields are skipped, the rest still load",
       "0|=|0|=||\n|junk|\n|K|=|only two|\n|L|=|l|=|11",
       {{"L", "l", "11"}}},
      {"a key given twice is kept twice, in file order",
       "0|=|0|=||\n|K|=|first|=|0|\n|K|=|second|=|11",
       {{"K", "first", "0"}, {"K", "second", "11"}}},
      {"bars inside a value are plain text",
       "0|=|0|=||\n|SrchExcldDirs|=|a||b|=|11",
       {{"SrchExcldDirs", "a||b", "11"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedProject parsed = parse_project_text(c.text);
    ASSERT_EQ(parsed.records.size(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(parsed.records[i].key, c.records[i].key);
      EXPECT_EQ(parsed.records[i].value, c.records[i].value);
      EXPECT_EQ(parsed.records[i].flag, c.records[i].flag);
    }
  }
}

TEST(ProjectText, CrLfFilesReadExactlyLikeLfFiles) {
  const std::string lf =
      "4444|=|11|=|333|\n|SiteName|=|S|=|11|\n|ReferralAdminMessage|=|line one\nline "
      "two\n|=|0|\n|LoginOpDir|=|x\\|=|0";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const ParsedProject a = parse_project_text(lf);
  const ParsedProject b = parse_project_text(crlf);
  ASSERT_TRUE(a.header && b.header);
  EXPECT_EQ(a.header->page, b.header->page);
  EXPECT_EQ(a.header->tooltips, b.header->tooltips);
  EXPECT_EQ(a.header->skin_field, b.header->skin_field);
  ASSERT_EQ(a.records.size(), 3u);
  ASSERT_EQ(b.records.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a.records[i].key, b.records[i].key);
    EXPECT_EQ(a.records[i].value, b.records[i].value);
    EXPECT_EQ(a.records[i].flag, b.records[i].flag);
  }
  EXPECT_EQ(b.records[1].value, "line one\nline two\n");
  // Only a carriage return directly before a line feed goes.
  EXPECT_EQ(crlf_to_lf("a\rb\r\r\nc\r"), "a\rb\r\nc\r");
}

TEST(ProjectText, FlagStateIsLengthMinusOne) {
  struct Case {
    const char* flag;
    bool on;
  } cases[] = {{"0", false}, {"1", false}, {"x", false}, {"11", true},
               {"NA", true}, {"", true},   {"0|", true}};
  for (const auto& c : cases) EXPECT_EQ(flag_is_on(c.flag), c.on) << '"' << c.flag << '"';
}

TEST(ProjectText, BytesBecomeTextAWidgetCanHold) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"caf\xe9", "caf\xc3\xa9"},                               // Latin-1
      {std::string("a\0b", 3), "ab"},                           // NUL dropped
      {"\xc3", "\xc3\x83"},                                     // cut sequence
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},             // surrogate
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                         // overlong
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"}  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(project_bytes_to_utf8(c.bytes), c.text);
}

// Decoding a Latin-1 byte makes it two: the numbers carried by lengths must
// still count the file's bytes, while keys and values come out as widget text.
TEST(ProjectText, LengthsCountTheFilesBytesWhateverTheDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
    int page;
    bool tooltips;
    std::size_t skin;
    bool flag_on;
    std::string value;
  } cases[] = {
      {"Latin-1", "\xe9\xe9\xe9\xe9|=|\xb0|=|\xb2|\n|SiteName|=|Caf\xe9|=|\xb0", 3, false, 1, false,
       "Caf\xc3\xa9"},
      {"UTF-8", "\xc3\xa9|=|\xc2\xb0|=|\xc3\xa9|\n|SiteName|=|Caf\xc3\xa9|=|\xc3\xa9", 1, true, 2, true,
       "Caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedProject parsed = parse_project_bytes(c.bytes);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.header->page, c.page);
    EXPECT_EQ(parsed.header->tooltips, c.tooltips);
    EXPECT_EQ(parsed.header->skin_field.size(), c.skin);
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_EQ(parsed.records[0].key, "SiteName");
    EXPECT_EQ(parsed.records[0].value, c.value);
    EXPECT_EQ(flag_is_on(parsed.records[0].flag), c.flag_on);
  }
}

// Random texts built mostly from the grammar's own characters: the reader
// must neither crash nor hang, and what it returns must be cut from the text.
TEST(ProjectText, RandomTextsNeverBreakTheReader) {
  const std::vector<std::string> atoms = {
      "|", "=", "\n", "\r", "|=|", "|\n|", "a", "11", "0", "NA", "\r\n", "\xc3", std::string(1, '\0')};
  std::mt19937 rng(20240611);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int atoms_in_text = static_cast<int>(rng() % 60);
    for (int i = 0; i < atoms_in_text; ++i) {
      if (rng() % 8 == 0) {
        text += static_cast<char>(rng() % 256);
      } else {
        text += atoms[rng() % atoms.size()];
      }
    }
    const ParsedProject parsed = parse_project_text(text);
    const std::string normal = crlf_to_lf(text);
    for (const auto& r : parsed.records) {
      ASSERT_EQ(r.key.find("|=|"), std::string::npos) << text;
      ASSERT_EQ(r.value.find("|=|"), std::string::npos) << text;
      for (const std::string* field : {&r.key, &r.value, &r.flag}) {
        ASSERT_EQ(field->find("|\n|"), std::string::npos) << text;
      }
      ASSERT_NE(normal.find(r.key + "|=|" + r.value + "|=|" + r.flag), std::string::npos) << text;
    }
    if (parsed.header) {
      ASSERT_GE(parsed.header->page, -1);
    }
    const std::string shown = project_bytes_to_utf8(text);
    ASSERT_EQ(shown.find('\0'), std::string::npos);
  }
}

// What loading a file leaves in the widgets, as the loader applies records
// in file order: a texts table and a check-buttons table.
struct Loaded {
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> checks;
};

Loaded apply(const ParsedProject& parsed) {
  Loaded out;
  for (const auto& r : parsed.records) {
    if (r.flag == "NA") {
      out.texts[r.key + "Txt"] = r.value;
      continue;
    }
    out.checks[r.key + "Chk"] = flag_is_on(r.flag);
    if (r.value != "NA") out.texts[r.key + "Txt"] = r.value;
  }
  return out;
}

std::string project_file(const SettingValues& values, int page, bool tooltips, int skin) {
  std::string text = header_record(page, tooltips, skin);
  for (int p = 0; p <= static_cast<int>(SettingPage::Login); ++p) {
    for (const std::string& record : page_records(static_cast<SettingPage>(p), values)) text += "\n" + record;
  }
  return text;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(ProjectText, AllFortyOneSettingsSurviveASaveAndLoad) {
  const std::vector<std::string> entry_values = {"",
                                                 "with | bars || and \\ backslash",
                                                 "caf\xc3\xa9 \xe2\x82\xac",
                                                 "  spaced  ",
                                                 "ends with a bar |",
                                                 "=|= almost a break",
                                                 "NA"};
  const std::vector<std::string> message_values = {"line one\nline two\n", "\n\nblank lines first",
                                                   "one line, no break"};
  // Typed text and what comes back: output folders come back in directory form.
  const std::vector<std::pair<std::string, std::string>> folders = {{"", "\\"},
                                                                    {"output/login", "output\\login\\"},
                                                                    {"C:\\web\\out\\", "C:\\web\\out\\"},
                                                                    {"my site/cgi/", "my site\\cgi\\"},
                                                                    {"x", "x\\"},
                                                                    {"a/b\\c", "a\\b\\c\\"},
                                                                    {"\\", "\\"}};
  const std::vector<std::string> choices = {"justify", "16px", "0px"};

  MapSettingValues values;
  std::map<std::string, std::string> expected_texts;
  std::map<std::string, bool> expected_checks;
  std::size_t n_entry = 0, n_message = 0, n_folder = 0, n_choice = 0, index = 0;
  for (const CatalogueEntry& e : settings_catalogue()) {
    const bool on = index++ % 3 != 1;
    std::string typed, back;
    switch (e.kind) {
      case SettingKind::Choice:
        typed = back = choices[n_choice++ % choices.size()];
        break;
      case SettingKind::OutputDir:
        typed = folders[n_folder % folders.size()].first;
        back = folders[n_folder++ % folders.size()].second;
        break;
      case SettingKind::Switch:
        break;
      default:
        typed = back = e.value_widget == ValueWidget::TextBox
                           ? message_values[n_message++ % message_values.size()]
                           : entry_values[n_entry++ % entry_values.size()];
    }
    if (e.has_value_widget()) {
      values.set_text(e.value_widget_name(), typed);
      // A value of exactly NA leaves its field as it was.
      if (back != "NA") expected_texts[e.value_widget_name()] = back;
    }
    if (e.has_check()) {
      values.set_active(e.check_widget_name(), on);
      expected_checks[e.check_widget_name()] = e.kind == SettingKind::Required ? true : on;
    }
  }

  const std::string file = project_file(values, 5, false, 3);
  for (const std::string& text : {file, with_crlf(file)}) {
    const ParsedProject parsed = parse_project_text(text);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.header->page, 5);
    EXPECT_FALSE(parsed.header->tooltips);
    EXPECT_EQ(parsed.header->skin_field, "333");
    ASSERT_EQ(parsed.records.size(), kSettingCount);
    for (std::size_t i = 0; i < kSettingCount; ++i)
      EXPECT_EQ(parsed.records[i].key, settings_catalogue()[i].key);
    const Loaded loaded = apply(parsed);
    EXPECT_EQ(loaded.texts, expected_texts);
    EXPECT_EQ(loaded.checks, expected_checks);
  }
}

TEST(ProjectText, ValuesHoldingTheBreaksAreCutAsWritten) {
  MapSettingValues values;
  values.set_text("SiteNameTxt", "a|=|b");
  values.set_text("ReferralAdminMessageTxt", "x|\n|y");
  values.set_active("ReferralAdminMessageChk", false);
  values.set_active("LoginOpDirChk", false);
  const Loaded loaded = apply(parse_project_text(project_file(values, 0, true, 0)));
  // Shortened to the text before the break; the rest makes the flag read on.
  EXPECT_EQ(loaded.texts.at("SiteNameTxt"), "a");
  EXPECT_TRUE(loaded.checks.at("SiteNameChk"));
  // Cut in two: neither half holds three fields, so nothing is applied.
  EXPECT_EQ(loaded.texts.count("ReferralAdminMessageTxt"), 0u);
  EXPECT_EQ(loaded.checks.count("ReferralAdminMessageChk"), 0u);
  // The last record has no closing bar, so its off state survives.
  EXPECT_FALSE(loaded.checks.at("LoginOpDirChk"));
  // Every other check button (the three combos have none) is still set.
  EXPECT_EQ(loaded.checks.size(), kSettingCount - 3 - 1);
}

// The save refuses exactly the values the reader would not give back: every
// value of up to seven characters from the four that matter, in a text box
// between two records and in the first entry.
TEST(ProjectText, StorableValuesAreExactlyThoseThatReadBackWhole) {
  const char alphabet[] = {'|', '=', '\n', 'a'};
  std::vector<std::string> values = {""};
  for (std::size_t from = 0; values[from].size() < 7; ++from) {
    for (char c : alphabet) values.push_back(values[from] + c);
  }
  int refused = 0;
  for (const char* field : {"ReferralAdminMessage", "PerlPath"}) {
    for (const std::string& value : values) {
      MapSettingValues settings;
      settings.set_text(std::string(field) + "Txt", value);
      settings.set_active(std::string(field) + "Chk", true);
      const ParsedProject parsed = parse_project_text(project_file(settings, 0, true, 0));
      int found = 0;
      for (const auto& r : parsed.records) {
        if (r.key == field && r.value == value && r.flag == "11") ++found;
      }
      const bool whole = parsed.records.size() == kSettingCount && found == 1;
      ASSERT_EQ(storable_in_record(value), whole) << field << ": " << ::testing::PrintToString(value);
      refused += !whole;
    }
  }
  EXPECT_GT(refused, 1000);
  // Read as line feeds, CR LF breaks records alike.
  EXPECT_FALSE(storable_in_record("x|\r\n|y"));
  EXPECT_TRUE(storable_in_record("x|\r\ny|"));
}

TEST(ProjectText, OneLineBreakAtTheVeryEndIsIgnored) {
  const std::string text = "0|=|11|=||\n|SiteName|=|S|=|11|\n|LoginOpDir|=|out\\|=|0";
  for (const char* ending : {"", "\n", "\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(ending));
    const ParsedProject parsed = parse_project_text(text + ending);
    ASSERT_EQ(parsed.records.size(), 2u);
    EXPECT_EQ(parsed.records[1].flag, "0");
    EXPECT_FALSE(flag_is_on(parsed.records[1].flag));
  }
  // Only one: a second one stays on the flag, as any other byte would.
  EXPECT_EQ(parse_project_text(text + "\n\n").records[1].flag, "0\n");
  // The header alone keeps its closing bar.
  EXPECT_EQ(parse_project_text("22|=|0|=|1|\n").header->skin_field, "1|");
}

TEST(ProjectName, SaveDialogRules) {
  struct Case {
    std::string name;
    NameProblem problem;
  } cases[] = {
      {"", NameProblem::Empty},
      {std::string(29, 'x'), NameProblem::None},
      {std::string(30, 'x'), NameProblem::TooLong},
      {std::string(40, '/'), NameProblem::TooLong},  // length is checked before characters
      {"a.b", NameProblem::None},
      {"my project", NameProblem::None},
      {".hidden", NameProblem::None},
      // 29 characters of two bytes each are still 29 characters.
      {[] {
         std::string s;
         for (int i = 0; i < 29; ++i) s += "\xc3\xa9";
         return s;
       }(),
       NameProblem::None},
  };
  for (const auto& c : cases) EXPECT_EQ(check_project_name(c.name), c.problem) << c.name;
  for (char bad : std::string("\\/:*?\"<>|")) {
    EXPECT_EQ(check_project_name(std::string("a") + bad + "b"), NameProblem::Forbidden) << bad;
  }
  EXPECT_EQ(name_problem_message(NameProblem::Forbidden),
            "Your Project Name must\nNOT contain: \\ / : * ? \" < > |");
  EXPECT_EQ(name_problem_message(NameProblem::TooLong),
            "Your Project Name must be\nless than 30 characters!");
  EXPECT_EQ(name_problem_message(NameProblem::Empty), "You must choose a Project Name");
}

TEST(ProjectName, OpenAndDeleteStayInsideTheProjectFolder) {
  struct Case {
    const char* name;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"site", "proj/site"},
      {".hidden", "proj/.hidden"},
      {"a:b*c?", "proj/a:b*c?"},
      {"x|y", "proj/x|y"},
      {"..x", "proj/..x"},
      {"../ref/defaults.pqref", nullptr},
      {"sub/file", nullptr},
      {"..\\x", nullptr},
      {"/etc/passwd", nullptr},
      {"..", nullptr},
      {".", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto path = project_file_path(c.name);
    if (c.path) {
      EXPECT_EQ(path, std::optional<std::string>(c.path)) << c.name;
    } else {
      EXPECT_FALSE(path) << c.name;
    }
  }
}

TEST(ProjectList, ShownReadablySortedWithoutCaseAndOpenedByTheirBytes) {
  const std::vector<ListedProject> listed =
      order_projects({"zebra", "caf\xe9", "Beta", "\xc9t\xe9", "alpha", "caf\xc3\xa9",
                      "\xc3\xa9"
                      "cole",
                      "Zed"});
  std::vector<std::string> shown, files;
  for (const auto& p : listed) {
    shown.push_back(p.shown);
    files.push_back(p.file_name);
  }
  // Letters compare without case (an accented capital too); a UTF-8 name and
  // the Latin-1 one that looks like it stay two entries.
  EXPECT_EQ(shown, (std::vector<std::string>{"alpha", "Beta", "caf\xc3\xa9", "caf\xc3\xa9", "zebra", "Zed",
                                             "\xc3\xa9"
                                             "cole",
                                             "\xc3\x89t\xc3\xa9"}));
  EXPECT_EQ(files[2], "caf\xc3\xa9");
  EXPECT_EQ(files[3], "caf\xe9");
  // A typed name is taken as it stands; a shown name leads to its file.
  EXPECT_EQ(project_file_name(listed, "caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(project_file_name(listed, "\xc3\x89t\xc3\xa9"), "\xc9t\xe9");
  EXPECT_EQ(project_file_name(listed, "not listed"), "not listed");
}

}  // namespace
}  // namespace pq

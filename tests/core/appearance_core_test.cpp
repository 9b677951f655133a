// The pure parts of appearance and help: the skin selector rule, the style
// preview's template and value extraction, the manual's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "appearance/core/manual_text.hpp"
#include "appearance/core/skins.hpp"
#include "appearance/core/style_preview.hpp"

namespace pq {
namespace {

TEST(SkinSelector, OnlyTheLengthCounts) {
  const std::pair<const char*, int> cases[] = {{"", 0},     {"1", 1},     {"22", 2}, {"333", 3},
                                               {"4444", 4}, {"55555", 5}, {"zz", 2}, {"666666", 0}};
  for (const auto& [selector, skin] : cases) EXPECT_EQ(skin_of_selector(selector), skin) << selector;
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(builtin_skin_css(n).empty());
  EXPECT_TRUE(builtin_skin_css(0).empty());
  EXPECT_TRUE(builtin_skin_css(5).empty());
}

TEST(SheetSplit, RulesByNameGoApartFromTheRest) {
  struct Case {
    const char* css;
    const char* by_kind;
    const char* by_name;
  };
  const Case cases[] = {
      {"label { color: red; }", "label { color: red; }\n", ""},
      {"#pqHlpLabel1 { color: red; }", "", "#pqHlpLabel1 { color: red; }\n"},
      {"label, window #pqHlpText text {color:red}", "label {color:red}\n",
       "window #pqHlpText text {color:red}\n"},
      // The toolkit's own names stay with the rules by kind.
      {"menu#gtk-combobox-popup-menu { color: red; }", "menu#gtk-combobox-popup-menu { color: red; }\n", ""},
      // Comments go; at-rules go to both halves; commas inside brackets and
      // braces inside strings cut nothing.
      {"/* #x { } */ @define-color ink #123; a:not(b, #c) { font: \"}\"; }", "@define-color ink #123;\n",
       "@define-color ink #123;\na:not(b, #c) { font: \"}\"; }\n"},
      {"@keyframes k { from { color: red; } } #a { }", "@keyframes k { from { color: red; } }\n",
       "@keyframes k { from { color: red; } }\n#a { }\n"},
  };
  for (const Case& c : cases) {
    const SplitSheet split = split_by_widget_name(c.css);
    EXPECT_EQ(split.by_kind, c.by_kind) << c.css;
    EXPECT_EQ(split.by_name, c.by_name) << c.css;
  }
  // A built-in skin has nothing by name.
  for (int skin = 1; skin <= 4; ++skin) EXPECT_EQ(split_by_widget_name(builtin_skin_css(skin)).by_name, "");
}

TEST(PreviewTemplate, HasItsLengthAndSlots) {
  const std::string_view t = preview_template();
  EXPECT_EQ(t.size(), 766u);
  std::size_t slots = 0;
  for (std::size_t at = t.find("%s"); at != std::string_view::npos; at = t.find("%s", at + 2)) ++slots;
  EXPECT_EQ(slots, 39u);
  EXPECT_EQ(std::count(t.begin(), t.end(), '%'), 39);
  EXPECT_EQ(t.substr(0, 18), "@charset \"UTF-8\";\n");
  EXPECT_EQ(t.substr(t.size() - 7), "//-->\n\n");
}

MapSettingValues style_of(const std::vector<std::string>& texts) {
  const char* keys[] = {"BannerPath",     "BgColor",   "FgColor",  "FontFamily", "LinkColor",
                        "LinkHoverColor", "BodyAlign", "FontSize", "TableBorder"};
  MapSettingValues values;
  for (std::size_t i = 0; i < 9; ++i) values.set_text(std::string(keys[i]) + "Txt", texts[i]);
  return values;
}

TEST(PreviewValues, PicksTheValuesAndCutsAtTheFieldSeparator) {
  const auto values =
      preview_values(style_of({"b.gif", "#000", "white|=|x", "Arial", "", "red", "left", "9px", "1px"}));
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(values[0], "b.gif");
  EXPECT_EQ(values[1], "#000");
  EXPECT_EQ(values[2], "white");
  EXPECT_EQ(values[4], "");
  EXPECT_EQ(values[8], "1px");
}

TEST(PreviewFill, EmptyAndMissingValuesLeaveTheirSlotsEmpty) {
  const std::string css = fill_preview(preview_values(style_of({"", "", "", "", "", "", "", "", ""})));
  EXPECT_NE(css.find("body, span {background-color: ; color: ; font-family: ; font: ;text-align: ;}"),
            std::string::npos);
  EXPECT_NE(css.find("input, select {background: ; color: ; font-family: ; font: 85%; border: 1px solid ;}"),
            std::string::npos);
  // No values at all: nothing but the fixed sizes.
  const std::string bare = fill_preview({});
  EXPECT_EQ(bare.size(), 766u - 2 * 39 + 2 * 3);
}

TEST(Manual, FiftyFourRowsWithinNinetyColumns) {
  const auto rows = manual_rows();
  EXPECT_EQ(rows.size(), 54u);
  EXPECT_EQ(std::string(rows[0].heading), "\n   - Perl-qorver Version 2.2 Users Manual -\n\n");
  EXPECT_EQ(std::string(rows[31].heading), "\n Notebook Pages/Tabs:\n");
  for (std::size_t i : {10u, 11u, 12u, 30u, 31u, 53u}) EXPECT_EQ(rows[i].body, nullptr) << "row " << i + 1;
  EXPECT_NE(std::string(rows[53].heading).find("Happy Creating!"), std::string::npos);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string text = rows[i].heading;
    if (rows[i].body) {
      EXPECT_EQ(std::string(rows[i].body).back(), '\n') << "row " << i + 1;
      text += rows[i].body;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 90u) << "row " << i + 1 << ": " << line;
  }
}

// Exit and the commands that replace the fields ask before unsaved changes
// are lost; the Manual's Exit piece names the question's three answers.
TEST(Manual, ExitDescribesTheUnsavedChangesQuestion) {
  const std::string exit_body = manual_rows()[8].body;
  EXPECT_EQ(std::string(manual_rows()[8].heading), "\n     Exit (Alt+X):\n");
  for (const char* answer : {"Save", "Discard", "Cancel"})
    EXPECT_NE(exit_body.find(answer), std::string::npos) << answer;
  EXPECT_EQ(exit_body.find("nobody will ask"), std::string::npos);
}

}  // namespace
}  // namespace pq

// The pure parts of appearance and help: the skin selector rule, the style
// preview's template and value extraction, the manual's layout.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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

TEST(PreviewTemplate, HasItsSlots) {
  const std::string_view t = preview_template();
  std::size_t slots = 0;
  for (std::size_t at = t.find("%s"); at != std::string_view::npos; at = t.find("%s", at + 2)) ++slots;
  EXPECT_EQ(slots, 39u);
  EXPECT_EQ(t.substr(0, 18), "@charset \"UTF-8\";\n");
  EXPECT_TRUE(t.ends_with("}\n"));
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
  EXPECT_NE(css.find("\nbody{margin:0;padding:1em;background:;color:;font-family:;font-size:;text-align:;"),
            std::string::npos);
  EXPECT_NE(css.find("\n#pq-bg::after{content:\"\"}\n"), std::string::npos);
  // No values at all: every slot empty.
  EXPECT_EQ(fill_preview({}).size(), preview_template().size() - 2 * 39);
}

// Runs perl with `args`, by argument vector; its standard output.
std::string perl_output(const std::vector<std::string>& args) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fd[1], 1);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    std::vector<char*> argv{const_cast<char*>("perl")};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp("perl", argv.data());
    _exit(127);
  }
  close(pipe_fd[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fd[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

// The preview is the scripts' own sheet: with values the scripts keep as
// they are, every rule of the preview is a rule of pq_style_block, and the
// preview leaves none of that sheet's coloured rules out.
TEST(PreviewFill, HoldsTheRulesOfTheScriptsPages) {
  const std::vector<std::string> values = {"",        "#FFFFF0", "#202020", "Verdana", "#0000C0",
                                           "#C00000", "left",    "14px",    "2px"};
  const std::string lib = std::string(PQ_SOURCE_DIR) + "/scripts/lib/";
  const std::string scripts_sheet = perl_output(
      {"-e",
       "our ($BgColor, $FgColor, $FontFamily, $LinkColor, $LinkHoverColor, $Align, $FontSize, $TableBorder);"
       "for my $lib (@ARGV[0, 1]) { do $lib or die \"$lib: $@$!\" }"
       "($BgColor, $FgColor, $FontFamily, $LinkColor, $LinkHoverColor, $Align, $FontSize, $TableBorder)"
       " = @ARGV[2 .. 9]; print pq_style_block();",
       lib + "base.pl", lib + "html.pl", values[1], values[2], values[3], values[4], values[5], values[6],
       values[7], values[8]});
  ASSERT_NE(scripts_sheet.find("\nbody{"), std::string::npos) << "perl could not give the scripts' sheet";

  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  const auto script_lines = lines_of(scripts_sheet);
  const auto preview_lines = lines_of(fill_preview(values));
  const auto in = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const auto& line : preview_lines) {
    if (line.starts_with("@charset") || line.starts_with("/*") || line.starts_with("#pq-")) continue;
    EXPECT_TRUE(in(script_lines, line)) << "not a rule of the scripts' pages: " << line;
  }
  for (const auto& line : script_lines) {
    const bool coloured =
        line.find("#FFFFF0") != std::string::npos || line.find("#202020") != std::string::npos ||
        line.find("#0000C0") != std::string::npos || line.find("#C00000") != std::string::npos;
    if (coloured) {
      EXPECT_TRUE(in(preview_lines, line)) << "the preview leaves out: " << line;
    }
  }
  EXPECT_TRUE(in(preview_lines, "#pq-font::after{content:\"Verdana\"}"));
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

// SPDX-License-Identifier: MIT
#include "compiler/core/header_lines.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/core/perl_text.hpp"

namespace pq {
namespace {

namespace fs = std::filesystem;

// Every field of every page filled with ordinary values; all options off.
MapSettingValues ordinary_values() {
  MapSettingValues v;
  v.set_text("PerlPathTxt", "/usr/bin/perl");
  v.set_text("SiteNameTxt", "Hill Farm Shop");
  v.set_text("HomePageUrlTxt", "http://hill.example/");
  v.set_text("AdminEmailTxt", "shop@hill.example");
  v.set_text("SendmailPathTxt", "/usr/lib/sendmail");
  v.set_text("BodyAlignTxt", "center");
  v.set_text("FontSizeTxt", "12px");
  v.set_text("TableBorderTxt", "1px");
  for (ScriptKind kind : kAllScriptKinds) {
    v.set_text(std::string(widget_prefix(kind)) + "UrlDirTxt", "http://hill.example/cgi-bin");
  }
  v.set_text("SearchStartPathTxt", "/usr/local/webroot/you/www");
  v.set_text("SearchStartUrlTxt", "http://hill.example");
  v.set_text("MsgBoardTitleTxt", "Talk");
  v.set_text("MembersUrlTxt", "http://hill.example/members/");
  return v;
}

std::vector<std::string> all_entries(ScriptKind kind, const SettingValues& values) {
  std::vector<std::string> out;
  for (const auto& part : {generic_lines(values, kind), style_lines(values), page_lines(kind, values)}) {
    EXPECT_FALSE(part.stop) << part.stop->text;
    out.insert(out.end(), part.entries.begin(), part.entries.end());
  }
  return out;
}

// The entry that starts with `start`, or "" when there is none.
std::string entry_starting(const std::vector<std::string>& entries, std::string_view start) {
  for (const auto& e : entries) {
    if (std::string_view(e).starts_with(start)) return e;
  }
  return "";
}

TEST(Header, FeedbackWorkedExampleByteForByte) {
  const CompiledHeader header = compile_header(ScriptKind::Feedback, ordinary_values());
  ASSERT_FALSE(header.stop);
  EXPECT_EQ(header.text,
            "#!/usr/bin/perl\n"
            "\n"
            "## See End of Script for Version and Requirements ##\n"
            "\n"
            "$SiteName = \"Hill Farm Shop\";\n"
            "$HomePageUrl = \"http://hill.example/\";\n"
            "$AdminEmail = \"shop\\@hill.example\";\n"
            "my $SendmailPath = \"/usr/lib/sendmail\"; ## Set to \"\" to use MailSendmail.pm, or "
            "\"/path/to/sendmail\" to use sendmail ##\n"
            "$BannerPath = \"\"; ## Set to \"\" to not use ##\n"
            "$BgColor = \"#0000A0\";\n"
            "$FgColor = \"#A6CAF0\";\n"
            "$FontFamily = \"sans-serif\";\n"
            "$LinkColor = \"#D3E3F8\";\n"
            "$LinkHoverColor = \"#FFFFFF\";\n"
            "$Align = \"center\";\n"
            "$FontSize = \"12px\";\n"
            "$TableBorder = \"1px\";\n"
            "$FeedbackUrl = \"http://hill.example/cgi-bin/feedback.cgi\";");
  EXPECT_EQ(header.output_dir, "output\\feedback\\");
  EXPECT_EQ(script_path(header.output_dir, ScriptKind::Feedback), "output\\feedback\\feedback.cgi");
  EXPECT_EQ(all_entries(ScriptKind::Feedback, ordinary_values()).size(), 15u);
  EXPECT_EQ(all_entries(ScriptKind::Guestbook, ordinary_values()).size(), 15u);
}

TEST(Header, SearchLeavesOutAdminAndSendmailAndBuildsItsBlocks) {
  MapSettingValues v = ordinary_values();
  v.set_text("SearchStartPathTxt", "/usr/local/webroot/you/www/");
  const auto entries = all_entries(ScriptKind::Search, v);
  EXPECT_EQ(entries.size(), 17u);
  EXPECT_EQ(entry_starting(entries, "$AdminEmail"), "");
  EXPECT_EQ(entry_starting(entries, "my $SendmailPath"), "");
  EXPECT_EQ(entries[3], "$BannerPath = \"\"; ## Set to \"\" to not use ##");
  EXPECT_EQ(
      entry_starting(entries, "my %SearchStartPaths"),
      "my %SearchStartPaths = (\n"
      "\t$SiteName=>\"/usr/local/webroot/you/www\" ##<- dir 1, Dont alter $SiteName here ##\n"
      "#\t,\"Label 2\"=>\"/path/to/dir2\" ##<- Edit/uncomment these lines to use multiple start paths.. ##\n"
      "#\t,\"Label 3\"=>\"/path/to/dir3\" ##<- ..Add more as required(all paths must be under the dir 1) "
      "##\n"
      "\t);");
  EXPECT_EQ(entry_starting(entries, "$SearchStartUrl"), "$SearchStartUrl = \"http://hill.example/\";");
  EXPECT_EQ(entry_starting(entries, "my @SearchExcludeDirs"),
            "my @SearchExcludeDirs = (); ## eg: @SearchExcludeDirs = (\"personal\", \"members\", "
            "\"library/personal\"); ##");
  EXPECT_EQ(entry_starting(entries, "my @SearchExcludeFiles"),
            "my @SearchExcludeFiles = (); ## eg @SearchExcludeFiles = (\"*.txt\", \"members.*\", "
            "\"password.pw\"); ##");

  // An empty Admin Email still stops Search; an empty Sendmail path stops nothing.
  v.set_text("SendmailPathTxt", "");
  EXPECT_FALSE(compile_header(ScriptKind::Feedback, v).stop);
  EXPECT_NE(compile_header(ScriptKind::Feedback, v).text.find("my $SendmailPath = \"\";"), std::string::npos);
  v.set_text("AdminEmailTxt", "");
  EXPECT_EQ(compile_header(ScriptKind::Search, v).stop->text, "-Admin Email-");
}

TEST(Header, StartPathLosesOneFinalSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"/www", "/www"}, {"/www/", "/www"}, {"/www//", "/www/"}, {"/", ""}, {"/a$b@c/", "/a\\$b\\@c"}};
  for (const auto& [typed, written] : cases) {
    MapSettingValues v = ordinary_values();
    v.set_text("SearchStartPathTxt", typed);
    const auto block = entry_starting(all_entries(ScriptKind::Search, v), "my %SearchStartPaths");
    EXPECT_NE(block.find("\t$SiteName=>\"" + written + "\" ##<-"), std::string::npos) << typed;
  }
}

TEST(Header, ExcludeListsSplitAtEveryBar) {
  struct Case {
    const char* text;
    bool on;
    const char* block;
  };
  const Case cases[] = {
      {"a||b|", true, "my @SearchExcludeDirs = (\n\t\"a\",\n\t\"\",\n\t\"b\",\n\t\"\"\n\t);"},
      {"members|library/personal", true,
       "my @SearchExcludeDirs = (\n\t\"members\",\n\t\"library/personal\"\n\t);"},
      {"private", true, "my @SearchExcludeDirs = (\n\t\"private\"\n\t);"},
      {" a | $b", true, "my @SearchExcludeDirs = (\n\t\" a \",\n\t\" \\$b\"\n\t);"},
      {"members|x", false, "my @SearchExcludeDirs = (); ## eg:"},
      {"", true, "my @SearchExcludeDirs = (); ## eg:"},
  };
  for (const auto& c : cases) {
    MapSettingValues v = ordinary_values();
    v.set_text("SrchExcldDirsTxt", c.text);
    v.set_active("SrchExcldDirsChk", c.on);
    v.set_text("SrchExcldFylesTxt", c.text);
    v.set_active("SrchExcldFylesChk", c.on);
    const auto entries = all_entries(ScriptKind::Search, v);
    EXPECT_TRUE(entry_starting(entries, "my @SearchExcludeDirs").starts_with(c.block)) << c.text;
    std::string files = c.block;
    files.replace(files.find("Dirs"), 4, "Files");
    if (!c.on || !*c.text) files = "my @SearchExcludeFiles = (); ## eg @";
    EXPECT_TRUE(entry_starting(entries, "my @SearchExcludeFiles").starts_with(files)) << c.text;
  }
}

TEST(Header, UrlDirectoriesGetOneClosingSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"x", "x/"}, {"x/", "x/"}, {"x//", "x//"}, {"http://h/a$b", "http://h/a\\$b/"}};
  for (const auto& [typed, written] : cases) {
    MapSettingValues v = ordinary_values();
    for (ScriptKind kind : kAllScriptKinds) {
      const std::string prefix(widget_prefix(kind));
      v.set_text(prefix + "UrlDirTxt", typed);
      const auto entries = all_entries(kind, v);
      EXPECT_EQ(entry_starting(entries, "$" + prefix + "Url ="),
                "$" + prefix + "Url = \"" + written + std::string(file_name(kind)) + ".cgi\";")
          << typed;
    }
    v.set_text("SearchStartUrlTxt", typed);
    EXPECT_EQ(entry_starting(all_entries(ScriptKind::Search, v), "$SearchStartUrl"),
              "$SearchStartUrl = \"" + written + "\";");
    v.set_text("MembersUrlTxt", typed);
    v.set_text("LoginMaillistPathTxt", typed);
    v.set_active("LoginMaillistPathChk", true);
    const auto login = all_entries(ScriptKind::Login, v);
    EXPECT_EQ(entry_starting(login, "$MembersUrl"), "$MembersUrl = \"" + perl_escape(typed) + "\";");
    EXPECT_TRUE(
        entry_starting(login, "my $MaillistDir").starts_with("my $MaillistDir = \"" + written + "\"; ##"));
  }
}

TEST(Header, SwitchesPickTheirLiterals) {
  struct Case {
    ScriptKind kind;
    const char* check;
    bool on;
    const char* line;
  };
  const Case cases[] = {
      {ScriptKind::Maillist, "MaillistAllowSendListChk", true,
       "$MaillistAllowSendList = 1; ## (1=yes,0=no) Whether user can send a message to all other users(best "
       "confined to members arae if used) ##)"},
      {ScriptKind::Maillist, "MaillistAllowSendListChk", false,
       "$MaillistAllowSendList = 0; ## (1=yes,0=no) Whether user can send a message to all other users(best "
       "confined to members arae if used) ##"},
      // Disable HTML on: HTML is not allowed.
      {ScriptKind::MsgBoard, "MsgBoardDisableHtmlChk", true,
       "$AllowHTML = 0; ## (1=yes,0=no) whether the <HTML> is stripped from postings(if HTML is Allowed, "
       "then "
       "it is secured, packed, and harmless)##"},
      {ScriptKind::MsgBoard, "MsgBoardDisableHtmlChk", false,
       "$AllowHTML = 1; ## (1=yes,0=no) whether the <HTML> is stripped from postings(if HTML is Allowed, "
       "then "
       "it is secured, packed, and harmless)##"},
      {ScriptKind::MsgBoard, "MsgBoardAllowEmailChk", true,
       "$AllowEmail = 1; ## (1=yes,0=no) whether Users can add an email for direct reply by other "
       "users(reduces MsgBoard expansion rate) - dont change after established ##"},
      {ScriptKind::MsgBoard, "MsgBoardAllowEmailChk", false,
       "$AllowEmail = 0; ## (1=yes,0=no) whether Users can add an email for direct reply by other "
       "users(reduces MsgBoard expansion rate) - dont change after established ##"},
  };
  for (const auto& c : cases) {
    MapSettingValues v = ordinary_values();
    v.set_active(c.check, c.on);
    const auto entries = all_entries(c.kind, v);
    EXPECT_EQ(entry_starting(entries, std::string(c.line).substr(0, 14)), c.line) << c.check << c.on;
  }
  const auto board = all_entries(ScriptKind::MsgBoard, ordinary_values());
  EXPECT_EQ(board.size(), 18u);
  EXPECT_EQ(board[15], "$MsgBoardName = \"Talk\";");
}

TEST(Header, OptionsUseTheirTextOnlyWhenOnAndFilled) {
  struct Case {
    const char* key;
    const char* text;
    bool on;
    const char* line;
  };
  const Case cases[] = {
      {"BgColor", "#123456", true, "$BgColor = \"#123456\";"},
      {"BgColor", "#123456", false, "$BgColor = \"#0000A0\";"},
      {"BgColor", "", true, "$BgColor = \"#0000A0\";"},
      {"FontFamily", "Verdana, Arial", false, "$FontFamily = \"sans-serif\";"},
      {"FontFamily", "Verdana, Arial", true, "$FontFamily = \"Verdana, Arial\";"},
      {"BannerPath", "/img/top.png", true, "$BannerPath = \"/img/top.png\"; ## Set to \"\" to not use ##"},
      {"BannerPath", "", true, "$BannerPath = \"\"; ## Set to \"\" to not use ##"},
      {"LinkHoverColor", "red", true, "$LinkHoverColor = \"red\";"},
      {"ReferralAdminMessage", "Hi \"you\"\nbye", true,
       "$ReferralAdminMessage = \"Hi \\\"you\\\"\nbye\"; ## Set to \"\" to not use ##"},
      {"ReferralAdminMessage", "Hi", false, "$ReferralAdminMessage = \"\"; ## Set to \"\" to not use ##"},
      {"MaillistAdminMessage", "Welcome\n", true, "$MaillistAdminMessage = \"Welcome\n\";"},
      {"LoginAdminMessage", "x", false, "$LoginAdminMessage = \"\";"},
      {"LoginMaillistPath", "/www/cgi-bin", false,
       "my $MaillistDir = \"\"; ## May be \"\"(disable) or the path to your maillist.cgi's directory(enables "
       "'Auto Add Maillist' option) ##"},
  };
  for (const auto& c : cases) {
    MapSettingValues v = ordinary_values();
    v.set_text(std::string(c.key) + "Txt", c.text);
    v.set_active(std::string(c.key) + "Chk", c.on);
    std::vector<std::string> entries;
    for (ScriptKind kind : {ScriptKind::Referral, ScriptKind::Maillist, ScriptKind::Login}) {
      const auto more = all_entries(kind, v);
      entries.insert(entries.end(), more.begin(), more.end());
    }
    const std::string line = c.line;
    EXPECT_EQ(entry_starting(entries, line.substr(0, line.find('='))), line) << c.key << " " << c.on;
  }
}

TEST(Header, OutputDirectoryRules) {
  struct Case {
    const char* typed;
    bool on;
    const char* dir;
  };
  const Case cases[] = {
      {"elsewhere/", false, "output\\referral\\"},
      {"C:/web/out", true, "C:\\web\\out\\"},
      {"C:\\web\\", true, "C:\\web\\"},
      {"out", true, "out\\"},
  };
  for (const auto& c : cases) {
    MapSettingValues v = ordinary_values();
    v.set_text("ReferralOpDirTxt", c.typed);
    v.set_active("ReferralOpDirChk", c.on);
    const CompiledHeader header = compile_header(ScriptKind::Referral, v);
    ASSERT_FALSE(header.stop) << c.typed;
    EXPECT_EQ(header.output_dir, c.dir);
  }
  EXPECT_EQ(script_path("C:\\web\\out\\", ScriptKind::Login), "C:\\web\\out\\login.cgi");
  for (ScriptKind kind : kAllScriptKinds) {
    MapSettingValues v = ordinary_values();
    EXPECT_EQ(compile_header(kind, v).output_dir, "output\\" + std::string(file_name(kind)) + "\\");
  }
}

// Each kind's required fields, emptied one at a time with everything else
// filled: the walk stops with that field's label and builds nothing after it.
TEST(Header, FirstEmptyRequiredFieldIsReportedWithItsLabel) {
  struct Case {
    ScriptKind kind;
    const char* widget;
    const char* label;
  };
  const Case cases[] = {
      {ScriptKind::Feedback, "PerlPathTxt", "-Path to Perl-"},
      {ScriptKind::Feedback, "SiteNameTxt", "-Site Name-"},
      {ScriptKind::Guestbook, "HomePageUrlTxt", "-Homepage URL-"},
      {ScriptKind::Login, "AdminEmailTxt", "-Admin Email-"},
      {ScriptKind::Feedback, "FeedbackUrlDirTxt", "-Feedback URL Dir-"},
      {ScriptKind::Feedback, "FeedbackOpDirTxt", "-Feedback Output Dir-"},
      {ScriptKind::Referral, "ReferralUrlDirTxt", "-Referral URL Dir-"},
      {ScriptKind::Referral, "ReferralOpDirTxt", "-Referral Output Dir-"},
      {ScriptKind::Maillist, "MaillistUrlDirTxt", "-Maillist URL Dir-"},
      {ScriptKind::Maillist, "MaillistOpDirTxt", "-Maillist Output Dir-"},
      {ScriptKind::Search, "SearchUrlDirTxt", "-Srch URL Dir-"},
      {ScriptKind::Search, "SearchStartPathTxt", "-Search Directory-"},
      {ScriptKind::Search, "SearchStartUrlTxt", "-Search Start URL-"},
      {ScriptKind::Search, "SearchOpDirTxt", "-Search Output Dir-"},
      {ScriptKind::MsgBoard, "MsgBoardUrlDirTxt", "-MsgBoard URL Dir-"},
      {ScriptKind::MsgBoard, "MsgBoardTitleTxt", "-MsgBoard Title-"},
      {ScriptKind::MsgBoard, "MsgBoardOpDirTxt", "-MsgBoard Output Dir-"},
      {ScriptKind::Guestbook, "GuestbookUrlDirTxt", "-Guestbook URL Dir-"},
      {ScriptKind::Guestbook, "GuestbookOpDirTxt", "-Guestbook Output Dir-"},
      {ScriptKind::Login, "LoginUrlDirTxt", "-Login URL Dir-"},
      {ScriptKind::Login, "MembersUrlTxt", "-Members URL-"},
      {ScriptKind::Login, "LoginOpDirTxt", "-Login Output Dir-"},
  };
  for (const auto& c : cases) {
    MapSettingValues v = ordinary_values();
    const std::string prefix(widget_prefix(c.kind));
    v.set_text(prefix + "OpDirTxt", "somewhere/");
    v.set_active(prefix + "OpDirChk", true);
    v.set_text(c.widget, "");
    const CompiledHeader header = compile_header(c.kind, v);
    ASSERT_TRUE(header.stop) << c.widget;
    EXPECT_EQ(header.stop->text, c.label);
    EXPECT_EQ(header.stop->kind, AlertKind::MtField);
    EXPECT_EQ(header.output_dir, "");
    // A field that holds only blanks is not empty.
    v.set_text(c.widget, " ");
    EXPECT_FALSE(compile_header(c.kind, v).stop) << c.widget;
  }
  // The first empty field in walk order is the one reported.
  MapSettingValues v = ordinary_values();
  v.set_text("SiteNameTxt", "");
  v.set_text("FeedbackUrlDirTxt", "");
  EXPECT_EQ(compile_header(ScriptKind::Feedback, v).stop->text, "-Site Name-");
  EXPECT_EQ(generic_lines(v, ScriptKind::Feedback).entries.size(), 1u);
  v.set_text("PerlPathTxt", "");
  EXPECT_TRUE(generic_lines(v, ScriptKind::Feedback).entries.empty());
  // Optional fields and choices never stop a compile.
  EXPECT_FALSE(compile_header(ScriptKind::Feedback, MapSettingValues(ordinary_values())).stop);
}

TEST(Header, PerlPathGoesOnTheShebangUnchangedButNeverWithALineBreak) {
  MapSettingValues v = ordinary_values();
  v.set_text("PerlPathTxt", "C:\\perl\\bin\\perl.exe");
  EXPECT_TRUE(compile_header(ScriptKind::Feedback, v).text.starts_with("#!C:\\perl\\bin\\perl.exe\n\n##"));
  for (const char* path : {"/usr/bin/perl\nsystem('rm -rf ~');", "/usr/bin/perl\r"}) {
    v.set_text("PerlPathTxt", path);
    const CompiledHeader header = compile_header(ScriptKind::Feedback, v);
    ASSERT_TRUE(header.stop);
    EXPECT_EQ(header.stop->kind, AlertKind::Standalone);
    EXPECT_EQ(header.stop->text,
              "-Path to Perl- field holds a line break!\nCompile not executed!\nPlease correct the field and "
              "retry.");
    EXPECT_EQ(header.text, "");
  }
}

// Runs perl on `script` with one argument, by argument vector; returns the
// exit status.
int run_perl(const fs::path& script, const fs::path& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string a = script.string(), b = out.string();
    char* argv[] = {const_cast<char*>("perl"), const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str()),
                    nullptr};
    execvp("perl", argv);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Values that would break out of a Perl string, or interpolate, if they
// went in as typed.
MapSettingValues hostile_values() {
  MapSettingValues v = ordinary_values();
  const std::string nasty = "Bob's \"Shop\" $HOME @ARGV \\ \\\\ ${\\ die 'x'} @{[ exit 3 ]} \"; exit 4; \"";
  for (const char* key :
       {"SiteName", "HomePageUrl", "AdminEmail", "SendmailPath", "BannerPath", "BgColor", "FgColor",
        "FontFamily", "LinkColor", "LinkHoverColor", "BodyAlign", "FontSize", "TableBorder", "MsgBoardTitle",
        "MembersUrl", "LoginMaillistPath", "SearchStartUrl"}) {
    v.set_text(std::string(key) + "Txt", std::string(key) + ": " + nasty);
    v.set_active(std::string(key) + "Chk", true);
  }
  for (ScriptKind kind : kAllScriptKinds) {
    v.set_text(std::string(widget_prefix(kind)) + "UrlDirTxt", "http://h/$x/@y/\"z\\");
  }
  for (const char* key : {"ReferralAdminMessage", "MaillistAdminMessage", "LoginAdminMessage"}) {
    v.set_text(std::string(key) + "Txt", "Dear \"member\",\n  your $5 @home\\\n\"; exit 5; #\n");
    v.set_active(std::string(key) + "Chk", true);
  }
  v.set_text("SearchStartPathTxt", "/www/$HOME/@x\"\\/");
  v.set_text("SrchExcldDirsTxt", "a\"b||c$d|@e\\");
  v.set_active("SrchExcldDirsChk", true);
  v.set_text("SrchExcldFylesTxt", "*.txt|\");exit 6;(\"");
  v.set_active("SrchExcldFylesChk", true);
  return v;
}

// Over all seven kinds: the header compiles under perl and every variable
// holds exactly the typed text (after its own URL or path rule).
TEST(Header, HostileValuesReachPerlUnchanged) {
  const MapSettingValues v = hostile_values();
  const auto typed = [&](const std::string& key) { return v.text(key + "Txt"); };
  const fs::path dir = fs::temp_directory_path() / ("pq-header-" + std::to_string(getpid()));
  fs::create_directories(dir);

  for (ScriptKind kind : kAllScriptKinds) {
    const std::string prefix(widget_prefix(kind));
    std::vector<std::pair<std::string, std::string>> expect = {
        {"$SiteName", typed("SiteName")},
        {"$HomePageUrl", typed("HomePageUrl")},
        {"$BannerPath", typed("BannerPath")},
        {"$BgColor", typed("BgColor")},
        {"$FgColor", typed("FgColor")},
        {"$FontFamily", typed("FontFamily")},
        {"$LinkColor", typed("LinkColor")},
        {"$LinkHoverColor", typed("LinkHoverColor")},
        {"$Align", typed("BodyAlign")},
        {"$FontSize", typed("FontSize")},
        {"$TableBorder", typed("TableBorder")},
        {"$" + prefix + "Url", "http://h/$x/@y/\"z\\/" + std::string(file_name(kind)) + ".cgi"},
    };
    if (kind != ScriptKind::Search) {
      expect.push_back({"$AdminEmail", typed("AdminEmail")});
      expect.push_back({"$SendmailPath", typed("SendmailPath")});
    }
    switch (kind) {
      case ScriptKind::Referral:
      case ScriptKind::Maillist:
        expect.push_back({"$" + prefix + "AdminMessage", typed(prefix + "AdminMessage")});
        break;
      case ScriptKind::Search:
        expect.push_back({"$SearchStartPaths{$SiteName}", "/www/$HOME/@x\"\\"});
        expect.push_back({"$SearchStartUrl", typed("SearchStartUrl") + "/"});
        expect.push_back({"join(';', map { \"<$_>\" } @SearchExcludeDirs)", "<a\"b>;<>;<c$d>;<@e\\>"});
        expect.push_back({"join(';', map { \"<$_>\" } @SearchExcludeFiles)", "<*.txt>;<\");exit 6;(\">"});
        break;
      case ScriptKind::MsgBoard:
        expect.push_back({"$MsgBoardName", typed("MsgBoardTitle")});
        break;
      case ScriptKind::Login:
        expect.push_back({"$MembersUrl", typed("MembersUrl")});
        expect.push_back({"$LoginAdminMessage", typed("LoginAdminMessage")});
        expect.push_back({"$MaillistDir", typed("LoginMaillistPath") + "/"});
        break;
      default:
        break;
    }

    const CompiledHeader header = compile_header(kind, v);
    ASSERT_FALSE(header.stop) << header.stop->text;
    std::string epilogue = "\nopen(my $pq_out, '>', $ARGV[0]) or die;\nbinmode $pq_out;\nprint $pq_out ";
    for (const auto& [expr, value] : expect) epilogue += expr + ", \"\\0\", ";
    epilogue += "\"\";\nclose $pq_out;\nexit 0;\n";
    const fs::path script = dir / (std::string(file_name(kind)) + ".pl");
    const fs::path out = dir / (std::string(file_name(kind)) + ".out");
    std::ofstream(script, std::ios::binary) << header.text << epilogue;

    ASSERT_EQ(run_perl(script, out), 0) << header.text;
    const std::string got = read_file(out);
    std::size_t at = 0;
    for (const auto& [expr, value] : expect) {
      const auto end = got.find('\0', at);
      ASSERT_NE(end, std::string::npos) << file_name(kind) << " " << expr;
      EXPECT_EQ(got.substr(at, end - at), value) << file_name(kind) << " " << expr;
      at = end + 1;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pq

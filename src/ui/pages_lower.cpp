// SPDX-License-Identifier: MIT
// The lower notebook: one page per kind of script, page n for ScriptKind n.
// Each page starts with the URL row and ends with the output-directory and
// generate rows; what lies between is the kind's own.
#include <array>

#include "ui/main_window.hpp"
#include "ui/page_rows.hpp"

namespace pq {
namespace {

constexpr const char* kMessageText = "Slogan,.. Promotion,.. Definition etc..";

// Lines of plain text across columns 2 to 4, one per row from `first_row`.
void notes(PageTable& table, const std::string& prefix, int first_row,
           std::initializer_list<const char*> lines) {
  int row = first_row;
  for (const char* line : lines) {
    table.label(prefix + "NoteLabel" + std::to_string(row - first_row + 1), line, 2, row, 3);
    ++row;
  }
}

// A setting that is its check button alone, its text across columns 1 to 4.
void flag_row(PageTable& table, const std::string& key, const char* text, int row) {
  table.optional_check(key, row);
  table.label(key + "Label", text, 1, row, 4);
}

// A required one-line field across columns 2 to 4.
Gtk::Label* required_row(PageTable& table, const std::string& key, const char* label, const char* text,
                         const char* tip, int row) {
  table.required_check(key, row);
  Gtk::Label* shown = table.label(key + "Label", label, 1, row);
  table.entry(key, text, tip, 2, row, 3, true);
  return shown;
}

// An optional one-line field across columns 2 to 4, read-only until ticked.
void optional_row(PageTable& table, const std::string& key, const char* label, const char* text,
                  const char* tip, int row) {
  table.optional_check(key, row);
  table.label(key + "Label", label, 1, row);
  table.entry(key, text, tip, 2, row, 3, false);
}

void message_row(PageTable& table, const std::string& key, const char* tip, int row) {
  table.optional_check(key, row);
  table.label(key + "Label", "Admin Message", 1, row);
  table.message(key, kMessageText, tip, row);
}

// Fills rows 1 .. n of the kind's table and returns the row where the
// output-directory row goes.
int feedback_rows(PageTable& table) {
  notes(table, "Feedback", 1,
        {"That is the only extra configuration requirement", "for your Feedback CGI Perl Script",
         "As you work, rememeber that all settings are",
         "imperitive to the functionality of your scripts,\nand therefore must be correct "});
  return 5;
}

int referral_rows(PageTable& table) {
  message_row(table, "ReferralAdminMessage",
              "You can add a message (including URL's and Emails) to the referral message", 1);
  notes(table, "Referral", 2, {"Site URL and Email are added to Emails"});
  return 3;
}

int maillist_rows(PageTable& table) {
  message_row(table, "MaillistAdminMessage",
              "You can add a message (including URL's and Emails) to all outgoing List Emails", 1);
  flag_row(table, "MaillistAllowSendList", "Select to Allow Members to Email the Mailing List", 2);
  return 3;
}

int search_rows(PageTable& table) {
  required_row(table, "SearchStartPath", "Start Path", "/usr/local/webroot/you/www",
               "Absolute server path to the directory in which you want the search to begin. If you don't "
               "know this then you need to ask your server ISP.\nexample: /usr/local/webroot/you/www",
               1);
  required_row(table, "SearchStartUrl", "Start URL", "http://www.example.com/",
               "The URL of the above folder.\nexample: http://www.example.com/", 2);
  optional_row(table, "SrchExcldDirs", "Exclude Dir's",
               "members|library/personal|products/software/notReadyYet",
               "Any directories subsiquent to your Search directory(above) which you do NOT want searched, "
               "separated by a |(atop your \\ key)\nexample:  "
               "members|library/personal|products/software/notReadyYet",
               3);
  optional_row(
      table, "SrchExcldFyles", "Exclude Files", "links.html|framePayneLeft.html|*.txt|help.*",
      "Any Files(pages) which you do NOT want searched, separated by a | (atop your \\ key)\nexample: "
      "links.html|framePayneLeft.html|*.txt|help.*",
      4);
  return 5;
}

int msgboard_rows(PageTable& table) {
  required_row(table, "MsgBoardTitle", "MsgBoard Title", "Users Forum",
               "The Title or Name of your Message Board/Forum.", 1)
      ->set_size_request(105, -1);
  flag_row(table, "MsgBoardDisableHtml", "Select to have all HTML scripting removed from postings", 2);
  flag_row(table, "MsgBoardAllowEmail", "Select to allow submission of Emails for direct reply", 3);
  return 4;
}

int guestbook_rows(PageTable& table) {
  notes(table, "Guestbook", 1,
        {"That is the only extra configuration requirement", "for your Guestbook", "", ""});
  return 5;
}

int login_rows(PageTable& table) {
  required_row(table, "MembersUrl", "Members URL", "http://www.example.com/members/members.html",
               "URL to your Members Webpage to return successful logins to \nexample: "
               "http://www.example.com/members/members.html",
               1);
  message_row(table, "LoginAdminMessage",
              "Slogan,.. Promotion,.. Definition etc.., (Will appear in Member confirmation Emails)", 2);
  optional_row(table, "LoginMaillistPath", "Maillist Path", "/usr/local/webroot/you/cgi-bin/maillist/",
               "The Path on your server to the folder containing your maillist.cgi, enables 'Add Me To Your "
               "Mailing List'.\n example: /usr/local/webroot/you/cgi-bin/maillist/",
               3);
  return 4;
}

struct ScriptPage {
  PageFrame frame;
  int (*middle_rows)(PageTable&);
};

// Indexed by ScriptKind.
const std::array<ScriptPage, kScriptKindCount> kScriptPages = {{
    {{"Feedback", "FeedbackTab", "hbox10", "frame9", "Feedback Compilation Settings", "table2", "frame10",
      "Feedback  Explaination", "scrolledwindow14", "FeedbackHelpTxt"},
     feedback_rows},
    {{"Referral", "ReferralTab", "hbox11", "frame11", "Referral Compilation Settings", "table3", "frame12",
      "Referral  Explaination", "scrolledwindow15", "ReferralHelpTxt"},
     referral_rows},
    {{"Mailing List", "MailingListTAb", "hbox12", "frame13", "Mailing List Compilation Settings", "table4",
      "frame14", "Mailing List  Explaination", "scrolledwindow18", "MaillistHelpTxt"},
     maillist_rows},
    {{"Site Search", "SiteSearchTab", "hbox13", "frame15", "Site Search Compilation Settings", "table5",
      "frame16", "Site Search Explaination", "scrolledwindow20", "SearchHelpTxt"},
     search_rows},
    {{"Message Board", "MessageBoardTab", "hbox14", "frame17", "Message Board Compilation Settings", "table6",
      "frame18", "Message Board Explain", "scrolledwindow22", "MsgBoardHelpTxt"},
     msgboard_rows},
    {{"Guestbook", "GuestbookTab", "hbox9", "frame7", "Guestbook Compilation Settings", "table1", "Guestbook",
      "Guestbook Explaination", "GuestbookHelpWindow", "GuestbookHelpTxt"},
     guestbook_rows},
    {{"Member Login", "LoginTab", "hbox8", "frame6", "Member Login Compilation Settings", "LoginTable1",
      "LoginHelpFrame", "Member Login Explaination", "LoginHelpWindow", "LoginHelpTxt"},
     login_rows},
}};

}  // namespace

void build_lower_pages(BuildContext& ctx, Gtk::Notebook& lower) {
  for (ScriptKind kind : kAllScriptKinds) {
    const ScriptPage& page = kScriptPages[static_cast<int>(kind)];
    PageTable table(ctx, add_settings_page(ctx, lower, page.frame));
    add_url_row(table, kind);
    const int op_dir_row = page.middle_rows(table);
    add_output_dir_row(table, kind, op_dir_row);
    add_generate_row(table, kind, op_dir_row + 1);
  }
}

}  // namespace pq

#include "ui/explanations.hpp"

#include <algorithm>

namespace pq {
namespace {

// The panes are 162 pixels wide and never scroll sideways: every line is at
// most 24 characters and begins with a blank, which keeps a small left margin.

constexpr std::string_view kSiteNameBody =
    " As it will appear on\n"
    " your webpages, and\n"
    " in outgoing emails.\n";

constexpr std::string_view kHomePageBody =
    " To link to your\n"
    " HomePage from any\n"
    " CGI perl Scripts\n"
    " and outgoing emails.\n";

constexpr std::string_view kPerlPathBody =
    " !IMPORTANT!\n"
    " The path to the perl\n"
    " program on your web\n"
    " server, the first line\n"
    " of every script.\n"
    " If you do not know\n"
    " it, ask your server\n"
    " provider (ISP) before\n"
    " you compile.\n";

constexpr std::string_view kSendmailBody =
    " !IMPORTANT!\n"
    " The generated scripts\n"
    " can send mail through\n"
    " either of two mail\n"
    " programs:\n"
    " 1: Sendmail.pm\n"
    " 2: sendmail\n"
    " Your server must\n"
    " support at least one\n"
    " of them.\n"
    " To use Sendmail.pm,\n"
    " leave this field\n"
    " blank; the scripts\n"
    " then use the perl\n"
    " module instead.\n"
    " To use sendmail,\n"
    " enter the full path\n"
    " to the sendmail\n"
    " program on your\n"
    " server, usually\n"
    " /usr/lib/sendmail or\n"
    " /usr/sbin/sendmail.\n"
    " If you do not know\n"
    " which your server\n"
    " has, or where it is,\n"
    " ask your server\n"
    " provider (ISP).\n";

constexpr std::string_view kBannerBody =
    " The URL of an image,\n"
    " such as your logo or\n"
    " a banner, that is\n"
    " added to the top of\n"
    " your script pages and\n"
    " to outgoing emails.\n"
    " It is made a link to\n"
    " your HomePage URL.\n"
    " Whether the image\n"
    " shows depends on the\n"
    " permissions of the\n"
    " directory it is in on\n"
    " your server; it must\n"
    " be readable by all.\n";

constexpr std::string_view kBgColorBody =
    " The bgcolor of your\n"
    " Webpage.\n"
    " Also the fgcolor of\n"
    " textareas and inputs.\n";

constexpr std::string_view kFgColorBody =
    " The fgcolor of your\n"
    " Webpage.\n"
    " Also the bgcolor of\n"
    " textareas and inputs.\n";

constexpr std::string_view kFontFamilyBody =
    " Any valid font family\n"
    " or font face names.\n"
    " Several can be given,\n"
    " separated by commas;\n"
    " the browser uses the\n"
    " first one it has, so\n"
    " end with a generic one\n"
    " eg. sans,sans-serif\n";

constexpr std::string_view kLinkColorBody =
    " Color of dormant\n"
    " links. Also the base\n"
    " color of scrollbars,\n"
    " and of the borders of\n"
    " textareas and inputs.\n";

constexpr std::string_view kLinkHoverBody =
    " Color of mouseover\n"
    " and active links.\n"
    " Also the color of\n"
    " alert text.\n";

constexpr std::string_view kAlignmentBody =
    " Body text-align of\n"
    " your Webpages.\n";

constexpr std::string_view kFontSizeBody =
    " Body font-size of\n"
    " your Webpages.\n"
    " Best around 12px.\n";

constexpr std::string_view kTableBorderBody =
    " The forms of your\n"
    " scripts are aligned\n"
    " by tables; this is\n"
    " their border width.\n"
    " Best around 1px.\n";

// The URL body names the kind of script on its fourth line.
#define PQ_URL_BODY(kind_line) \
  " The URL of the folder\n"   \
  " on your server where\n"    \
  " you will place your\n"     \
  " " kind_line                \
  " script,\n"                 \
  " usually your cgi-bin\n"    \
  " directory.\n"              \
  " The folder must have\n"    \
  " ExecCGI permissions\n"     \
  " or the script will\n"      \
  " not run. Confirm this\n"   \
  " with your server\n"        \
  " provider (ISP).\n"

constexpr std::string_view kOutputDirBody =
    " Any local folder in\n"
    " which you would like\n"
    " Perl-qorver to place\n"
    " your generated\n"
    " CGI PerlScripts\n"
    " and support files.\n";

constexpr std::string_view kReferralMessageBody =
    " An optional message\n"
    " added to all referral\n"
    " emails sent from your\n"
    " site.\n"
    " It may include web\n"
    " and email links, in\n"
    " plain text only\n"
    " (NO HTML).\n"
    " The links become\n"
    " active when the\n"
    " recipient's mail\n"
    " program supports\n"
    " HTML.\n";

constexpr std::string_view kMaillistMessageBody =
    " An optional message\n"
    " added to all emails\n"
    " your members send to\n"
    " the mailing list.\n"
    " It applies only when\n"
    " Allow Email is ticked\n"
    " (members may send to\n"
    " the list).\n"
    " It may include web\n"
    " and email links, in\n"
    " plain text only\n"
    " (NO HTML).\n"
    " The links become\n"
    " active when the\n"
    " recipient's mail\n"
    " program supports HTML.\n";

constexpr std::string_view kMaillistAllowEmailBody =
    " Tick this to let your\n"
    " members send their own\n"
    " messages to everyone\n"
    " on the mailing list.\n"
    " If you do, it is best\n"
    " to keep the list page\n"
    " inside a members area\n"
    " so that strangers\n"
    " cannot use it.\n"
    " \n";

constexpr std::string_view kStartPathBody =
    " The full path on your\n"
    " server of the folder\n"
    " in which the search\n"
    " begins, not its URL.\n"
    " The search covers\n"
    " this folder and all\n"
    " its subdirectories,\n"
    " except those you\n"
    " exclude below.\n"
    " eg.\n"
    " /usr/local/webroot/\n"
    " you/www\n"
    " If you do not know\n"
    " it, ask your server\n"
    " provider (ISP).\n";

constexpr std::string_view kStartUrlBody =
    " The URL of your\n"
    " Start Path Directory.\n"
    " The folder in which\n"
    " the search will begin.\n";

constexpr std::string_view kExcludeDirsBody =
    " By default no\n"
    " subdirectory of the\n"
    " Start Path is left\n"
    " out of the search.\n"
    " To exclude some,\n"
    " tick the box and\n"
    " enter them separated\n"
    " by a | (found above\n"
    " your \\ key).\n"
    " Give each one as its\n"
    " full path on your\n"
    " server, eg.\n"
    " /usr/local/webroot/\n"
    " you/www/members\n";

constexpr std::string_view kExcludeFilesBody =
    " By default no file\n"
    " is left out of the\n"
    " search.\n"
    " To exclude some,\n"
    " tick the box and\n"
    " enter their names\n"
    " separated by a |.\n"
    " A * stands for any\n"
    " characters, so *.txt\n"
    " leaves out all text\n"
    " files and help.*\n"
    " all files named help\n"
    " whatever the ending.\n";

constexpr std::string_view kMsgBoardTitleBody =
    " The title of your\n"
    " board. Pages show it\n"
    " after your Site Name,\n"
    " eg. with the defaults\n"
    " Your Site Name Users\n"
    " Forum\n";

constexpr std::string_view kDisableHtmlBody =
    " Tick this to have the\n"
    " board remove all HTML\n"
    " tags from the postings\n"
    " of your users.\n"
    " Left unticked, HTML\n"
    " in postings is kept,\n"
    " but stored in a safe,\n"
    " packed form so that it\n"
    " cannot break or take\n"
    " over your pages.\n";

constexpr std::string_view kMsgBoardAllowEmailBody =
    " Tick this to add\n"
    " fields in which users\n"
    " can leave their email\n"
    " address with their\n"
    " postings, so others\n"
    " can reply to them by\n"
    " email through the\n"
    " board. The address is\n"
    " never shown, and gets\n"
    " replies only once its\n"
    " owner confirms it\n"
    " from a mail.\n"
    " Note that replies by\n"
    " email do not appear\n"
    " on the board, so it\n"
    " grows more slowly;\n"
    " leave this unticked\n"
    " to keep all talk on\n"
    " the board.\n";

constexpr std::string_view kMembersUrlBody =
    " The URL of your\n"
    " members' page. All\n"
    " successful logins\n"
    " and new members are\n"
    " forwarded to this\n"
    " page. Only pages\n"
    " under login.cgi/\n"
    " are kept from\n"
    " strangers: see the\n"
    " read-me, step 4.\n";

constexpr std::string_view kLoginMessageBody =
    " An optional message\n"
    " added to all the\n"
    " confirmation emails\n"
    " sent to new members\n"
    " when they sign up.\n"
    " It may include web\n"
    " and email links, in\n"
    " plain text only\n"
    " (NO HTML).\n"
    " The links become\n"
    " active when the\n"
    " recipient's mail\n"
    " program supports\n"
    " HTML.\n";

constexpr std::string_view kMaillistPathBody =
    " The path on your\n"
    " server of the folder\n"
    " that holds your\n"
    " maillist.cgi.\n"
    " With it, the new\n"
    " member form of the\n"
    " login script offers\n"
    " an 'Add Me To Your\n"
    " Mailing List' button.\n"
    " It must be a Mailing\n"
    " List script made by\n"
    " Perl-qorver, eg.\n"
    " /usr/local/webroot/\n"
    " you/cgi-bin/maillist/\n";

constexpr std::string_view kScriptClosing =
    "  Refer to the FAQ\n"
    " for further info\n"
    " on ExecCGI server\n"
    " permissions.\n";

std::vector<Explanation> make_explanations() {
  return {
      {"CSHTxt",
       {{"  -Site Name:", kSiteNameBody},
        {"  -HomePage URL:", kHomePageBody},
        {"  -Admin Email:", kSiteNameBody},
        {"  -Path to Perl:", kPerlPathBody},
        {"  -Path to sendmail:", kSendmailBody}},
       "  Refer to the FAQ\n for further details\n on Path to perl and\n Path to sendmail\n"},
      {"SSHTxt",
       {{"  -Banner/Logo:", kBannerBody},
        {"  -Background Color:", kBgColorBody},
        {"  -Foreground Color:", kFgColorBody},
        {"  -Font Family:", kFontFamilyBody},
        {"  -Link Color:", kLinkColorBody},
        {"  -Link Hover Color:", kLinkHoverBody},
        {"  -Alignment:", kAlignmentBody},
        {"  -Font Size:", kFontSizeBody},
        {"  -Table Border:", kTableBorderBody}},
       "  Refer to the FAQ\n for more details on\n how style settings\n effect your webpages.\n"},
      {"FeedbackHelpTxt",
       {{"  -Feedback URL:", PQ_URL_BODY("feedback")}, {"  -Output Directory:", kOutputDirBody}},
       kScriptClosing},
      {"ReferralHelpTxt",
       {{"  -Referral URL:", PQ_URL_BODY("Referral")},
        {"  -Admin Message:", kReferralMessageBody},
        {"  -Output Directory:", kOutputDirBody}},
       kScriptClosing},
      {"MaillistHelpTxt",
       {{"  -Maillist URL:", PQ_URL_BODY("Maillist")},
        {"  -Admin Message:", kMaillistMessageBody},
        {"  -Allow Email:", kMaillistAllowEmailBody},
        {"  -Output Directory:", kOutputDirBody}},
       kScriptClosing},
      {"SearchHelpTxt",
       {{"  -Search URL:", PQ_URL_BODY("Search")},
        {"  -Start Path", kStartPathBody},
        {"  -Start Url", kStartUrlBody},
        {"  -Exclude Dir's:", kExcludeDirsBody},
        {"  -Exclude Files:", kExcludeFilesBody},
        {"  -Output Directory:", kOutputDirBody}},
       "  Refer to the FAQ\n for further info\n on ExecCGI server\n permissions, and\n Search "
       "configuration.\n"},
      {"MsgBoardHelpTxt",
       {{"  -MsgBoard URL:", PQ_URL_BODY("msgboard")},
        {"  -MsgBoard Title:", kMsgBoardTitleBody},
        {"  -Disable HTML:", kDisableHtmlBody},
        {"  -Allow Email:", kMsgBoardAllowEmailBody},
        {"  -Output Directory:", kOutputDirBody}},
       kScriptClosing},
      {"GuestbookHelpTxt",
       {{"  -Guestbook URL:", PQ_URL_BODY("Guestbook")}, {"  -Output Directory:", kOutputDirBody}},
       kScriptClosing},
      {"LoginHelpTxt",
       {{"  -Login URL:", PQ_URL_BODY("Login")},
        {"  -Members URL:", kMembersUrlBody},
        {"  -Admin Message:", kLoginMessageBody},
        {"  -Maillist Path:", kMaillistPathBody},
        {"  -Output Directory:", kOutputDirBody}},
       kScriptClosing},
  };
}

#undef PQ_URL_BODY

}  // namespace

const std::vector<Explanation>& all_explanations() {
  static const std::vector<Explanation> texts = make_explanations();
  return texts;
}

const Explanation* explanation_for(std::string_view pane) {
  const auto& texts = all_explanations();
  auto it = std::find_if(texts.begin(), texts.end(), [&](const Explanation& e) { return e.pane == pane; });
  return it == texts.end() ? nullptr : &*it;
}

Gdk::RGBA heading_colour() {
  Gdk::RGBA colour;
  colour.set_rgba_u(0, 0, 0xBBBB);
  return colour;
}

void fill_explanation(Gtk::TextView& pane, const Explanation& text) {
  auto buffer = pane.get_buffer();
  buffer->set_text("");
  auto tag = buffer->get_tag_table()->lookup(kHeadingTagName);
  if (!tag) {
    tag = buffer->create_tag(kHeadingTagName);
    tag->property_foreground_rgba() = heading_colour();
  }
  auto put = [&](std::string_view s) { return Glib::ustring(s.data(), s.size()); };
  for (const auto& section : text.sections) {
    buffer->insert_with_tag(buffer->end(), put(section.heading) + "\n", tag);
    buffer->insert(buffer->end(), put(section.body));
  }
  buffer->insert_with_tag(buffer->end(), put(text.closing), tag);
}

}  // namespace pq

// The nine settings pages: what the builder puts on them, where, and in
// which state.
#include <gdk/gdkkeysyms.h>

#include "gui_fixture.hpp"

#include "app/core/script_kind.hpp"
#include "ui/explanations.hpp"

namespace pq::test {
namespace {

const std::string kCgiBin = "http://www.example.com/cgi-bin/";
const std::string kOptionTip = "Check to use this option";
const std::string kMessage = "Slogan,.. Promotion,.. Definition etc..";

class PagesTest : public MainWindowTest {
 protected:
  TooltipsGroup& tips() { return *find_named<TooltipsGroup>(main_, "tooltips"); }

  std::string tip(const std::string& name) {
    auto* widget = w<Gtk::Widget>(name);
    return widget ? std::string(tips().tip_of(*widget)) : std::string("<missing>");
  }

  std::string value_of(const std::string& name) {
    if (auto* entry = find_named<Gtk::Entry>(main_, name)) return entry->get_text();
    if (auto* view = find_named<Gtk::TextView>(main_, name)) return view->get_buffer()->get_text();
    if (auto* combo = find_named<Gtk::ComboBoxText>(main_, name)) return combo->get_entry()->get_text();
    ADD_FAILURE() << "no field " << name;
    return {};
  }

  struct Cell {
    int left, top, width;
    bool operator==(const Cell&) const = default;
  };

  Cell cell_of(Gtk::Widget& widget) {
    Cell c{-1, -1, -1};
    auto* parent = widget.get_parent();
    if (!parent) return c;
    gtk_container_child_get(GTK_CONTAINER(parent->gobj()), widget.gobj(), "left-attach", &c.left,
                            "top-attach", &c.top, "width", &c.width, nullptr);
    return c;
  }

  // The extent of a table: one past the last row and column any child uses.
  std::pair<int, int> rows_and_columns(Gtk::Grid& grid) {
    int rows = 0, columns = 0;
    for (Gtk::Widget* child : grid.get_children()) {
      Cell c = cell_of(*child);
      rows = std::max(rows, c.top + 1);
      columns = std::max(columns, c.left + c.width);
    }
    return {rows, columns};
  }

  // Gives `name` the focus and types "zq" into it, as a user would.
  void type_into(const std::string& name) {
    auto* widget = w<Gtk::Widget>(name);
    ASSERT_NE(widget, nullptr);
    // Turn the notebook to the widget's page so that it can take the focus.
    if (auto* notebook = dynamic_cast<Gtk::Notebook*>(widget->get_ancestor(GTK_TYPE_NOTEBOOK))) {
      for (int i = 0; i < notebook->get_n_pages(); ++i) {
        if (widget->is_ancestor(*notebook->get_nth_page(i))) notebook->set_current_page(i);
      }
    }
    drain();
    widget->grab_focus();
    drain();
    ASSERT_TRUE(widget->has_focus()) << name;
    send_key(*main_, GDK_KEY_z, GdkModifierType(0));
    send_key(*main_, GDK_KEY_q, GdkModifierType(0));
  }
};

// Every widget the pages create, each with the type its users expect.
TEST_F(PagesTest, EveryPageWidgetIsEnteredUnderItsName) {
  const std::vector<std::string> entries = {"SiteNameTxt",       "HomePageUrlTxt",    "AdminEmailTxt",
                                            "PerlPathTxt",       "SendmailPathTxt",   "BannerPathTxt",
                                            "FontFamilyTxt",     "FgColorTxt",        "BgColorTxt",
                                            "LinkColorTxt",      "LinkHoverColorTxt", "SearchStartPathTxt",
                                            "SearchStartUrlTxt", "SrchExcldDirsTxt",  "SrchExcldFylesTxt",
                                            "MsgBoardTitleTxt",  "MembersUrlTxt",     "LoginMaillistPathTxt"};
  const std::vector<std::string> views = {"ReferralAdminMessageTxt", "MaillistAdminMessageTxt",
                                          "LoginAdminMessageTxt", "CSHTxt", "SSHTxt"};
  const std::vector<std::string> labels = {
      "CompilationSettinsTab", "SSTab",           "FeedbackTab",  "ReferralTab", "MailingListTAb",
      "SiteSearchTab",         "MessageBoardTab", "GuestbookTab", "LoginTab",    "ReferralAdminMessageLabel",
      "LoginDirectoryLabel",   "LoginOPdirLabel"};
  const std::vector<std::string> frames = {"CompilationSettingsFrame1",
                                           "CSHFrame",
                                           "SSFrame1",
                                           "SSHFrame",
                                           "frame9",
                                           "frame10",
                                           "frame11",
                                           "frame12",
                                           "frame13",
                                           "frame14",
                                           "frame15",
                                           "frame16",
                                           "frame17",
                                           "frame18",
                                           "frame7",
                                           "Guestbook",
                                           "frame6",
                                           "LoginHelpFrame"};
  const std::vector<std::string> grids = {"CompilationSettingsTable",
                                          "SSTable1",
                                          "table2",
                                          "table3",
                                          "table4",
                                          "table5",
                                          "table6",
                                          "table1",
                                          "LoginTable1"};
  const std::vector<std::string> boxes = {
      "UpperNotebookHbox1", "SSHbox1", "hbox10", "hbox11", "hbox12", "hbox13", "hbox14", "hbox9", "hbox8"};
  const std::vector<std::string> windows = {"CSHWindow",        "SSHWindow",           "scrolledwindow14",
                                            "scrolledwindow15", "scrolledwindow18",    "scrolledwindow20",
                                            "scrolledwindow22", "GuestbookHelpWindow", "LoginHelpWindow"};
  const std::vector<std::string> checks = {"SiteNameChk",
                                           "HomePageUrlChk",
                                           "AdminEmailChk",
                                           "PerlPathChk",
                                           "SendmailPathChk",
                                           "BannerPathChk",
                                           "FontFamilyChk",
                                           "FgColorChk",
                                           "BgColorChk",
                                           "LinkColorChk",
                                           "LinkHoverColorChk",
                                           "ReferralAdminMessageChk",
                                           "MaillistAdminMessageChk",
                                           "MaillistAllowSendListChk",
                                           "SearchStartPathChk",
                                           "SearchStartUrlChk",
                                           "SrchExcldDirsChk",
                                           "SrchExcldFylesChk",
                                           "MsgBoardTitleChk",
                                           "MsgBoardDisableHtmlChk",
                                           "MsgBoardAllowEmailChk",
                                           "MembersUrlChk",
                                           "LoginAdminMessageChk",
                                           "LoginMaillistPathChk"};
  for (const auto& n : entries) EXPECT_NE(find_named<Gtk::Entry>(main_, n), nullptr) << n;
  for (const auto& n : views) EXPECT_NE(find_named<Gtk::TextView>(main_, n), nullptr) << n;
  for (const auto& n : labels) EXPECT_NE(find_named<Gtk::Label>(main_, n), nullptr) << n;
  for (const auto& n : frames) EXPECT_NE(find_named<Gtk::Frame>(main_, n), nullptr) << n;
  for (const auto& n : grids) EXPECT_NE(find_named<Gtk::Grid>(main_, n), nullptr) << n;
  for (const auto& n : boxes) EXPECT_NE(find_named<Gtk::Box>(main_, n), nullptr) << n;
  for (const auto& n : windows) EXPECT_NE(find_named<Gtk::ScrolledWindow>(main_, n), nullptr) << n;
  for (const auto& n : checks) EXPECT_NE(find_named<Gtk::CheckButton>(main_, n), nullptr) << n;
  for (const char* n : {"BodyAlignTxt", "FontSizeTxt", "TableBorderTxt"})
    EXPECT_NE(find_named<Gtk::ComboBoxText>(main_, n), nullptr) << n;
  EXPECT_NE(find_named<Gtk::Button>(main_, "PreviewStyleBtn"), nullptr);
  for (ScriptKind kind : kAllScriptKinds) {
    const std::string p(widget_prefix(kind));
    EXPECT_NE(find_named<Gtk::Entry>(main_, p + "UrlDirTxt"), nullptr) << p;
    EXPECT_NE(find_named<Gtk::Entry>(main_, p + "OpDirTxt"), nullptr) << p;
    EXPECT_NE(find_named<Gtk::CheckButton>(main_, p + "UrlDirChk"), nullptr) << p;
    EXPECT_NE(find_named<Gtk::CheckButton>(main_, p + "OpDirChk"), nullptr) << p;
    EXPECT_NE(find_named<Gtk::Button>(main_, p + "OpDirBrowseBtn"), nullptr) << p;
    EXPECT_NE(find_named<Gtk::Button>(main_, p + "QorvePerlBtn"), nullptr) << p;
    EXPECT_NE(find_named<Gtk::TextView>(main_, p + "HelpTxt"), nullptr) << p;
  }
  // Every widget of the pages carries a name: nothing on a page is anonymous.
  std::function<void(Gtk::Widget&)> all_named = [&](Gtk::Widget& widget) {
    const std::string name = widget.get_name();
    EXPECT_EQ(widget_by_name(main_, name), &widget) << "unnamed " << G_OBJECT_TYPE_NAME(widget.gobj());
    auto* container = dynamic_cast<Gtk::Container*>(&widget);
    if (!container || dynamic_cast<Gtk::ComboBox*>(&widget) || dynamic_cast<Gtk::Button*>(&widget)) return;
    auto* frame = dynamic_cast<Gtk::Frame*>(&widget);
    for (Gtk::Widget* child : container->get_children()) {
      if (frame && child == frame->get_label_widget()) continue;  // the title
      all_named(*child);
    }
  };
  for (const char* notebook : {"UpperNotebook", "LowerNotebook"}) {
    auto* book = w<Gtk::Notebook>(notebook);
    ASSERT_NE(book, nullptr);
    for (int i = 0; i < book->get_n_pages(); ++i) {
      all_named(*book->get_nth_page(i));
      all_named(*book->get_tab_label(*book->get_nth_page(i)));
    }
  }
}

TEST_F(PagesTest, LowerPageIndexIsTheScriptKind) {
  auto* lower = w<Gtk::Notebook>("LowerNotebook");
  ASSERT_NE(lower, nullptr);
  const char* tabs[] = {"Feedback",      "Referral",  "Mailing List", "Site Search",
                        "Message Board", "Guestbook", "Member Login"};
  ASSERT_EQ(lower->get_n_pages(), kScriptKindCount);
  for (ScriptKind kind : kAllScriptKinds) {
    const int n = static_cast<int>(kind);
    Gtk::Widget* page = lower->get_nth_page(n);
    EXPECT_EQ(lower->get_tab_label_text(*page), tabs[n]);
    auto* button = w<Gtk::Widget>(std::string(widget_prefix(kind)) + "QorvePerlBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->is_ancestor(*page)) << tabs[n];
  }
  auto* upper = w<Gtk::Notebook>("UpperNotebook");
  ASSERT_EQ(upper->get_n_pages(), 2);
  EXPECT_EQ(upper->get_tab_label_text(*upper->get_nth_page(0)), "Compilation Settings");
  EXPECT_EQ(upper->get_tab_label_text(*upper->get_nth_page(1)), "Style Settings");
  EXPECT_TRUE(w<Gtk::Widget>("SiteNameTxt")->is_ancestor(*upper->get_nth_page(0)));
  EXPECT_TRUE(w<Gtk::Widget>("TableBorderTxt")->is_ancestor(*upper->get_nth_page(1)));
}

TEST_F(PagesTest, FieldsStartWithTheirDefaultTextsAndTips) {
  struct Case {
    std::string name, text, tip;
  } cases[] = {
      {"SiteNameTxt", "Your Site Name", "Your Site Name"},
      {"HomePageUrlTxt", "http://www.example.com/index.html", "eg.http://www.example.com/index.html"},
      {"AdminEmailTxt", "webmaster@example.com", "eg.webmaster@example.com"},
      {"PerlPathTxt", "/usr/bin/perl",
       "The path to perl on your server. If you dont know this you will need to contact your server ISP and "
       "find out\nexample: /usr/bin/perl"},
      {"SendmailPathTxt", "/usr/lib/sendmail",
       "May be either -Blank, if your server has Sendmail.pm installed, or -The path to the sendmail program "
       "on your server.\nexample: /usr/lib/sendmail"},
      {"BannerPathTxt", "http://www.example.com/images/banner.gif",
       "URL of your WebSite Banner or logo Image \nexample: http://www.example.com/images/banner.gif"},
      {"FontFamilyTxt", "verdana,arial,helvetica,sans-serif",
       "Can also be font-face. Can also use multiple, separated by commas \nexample: "
       "verdana,arial,helvetica,sans-serif"},
      {"FgColorTxt", "#A6CAF0", "Hex Value or Name (eg #FFFFFF or white)"},
      {"BgColorTxt", "#0000A0", "Hex Value or Name (eg #FFFFFF or white)"},
      {"LinkColorTxt", "#D3E3F8", "Hex Value or Name (eg #FFFFFF or white)"},
      {"LinkHoverColorTxt", "#FFFFFF", "Hex Value or Name (eg #FFFFFF or white)"},
      {"BodyAlignTxt", "center", ""},
      {"FontSizeTxt", "12px", ""},
      {"TableBorderTxt", "1px", ""},
      {"FeedbackUrlDirTxt", kCgiBin,
       "This Script's Directory URL (The ExecCGI folder you plan to put feedback.cgi in, once generated)"
       "\nexample: " +
           kCgiBin},
      {"ReferralUrlDirTxt", kCgiBin,
       "This Script's Directory URL (The ExecCGI folder you plan to put referral.cgi in, once generated) "
       "\nexample: " +
           kCgiBin},
      {"MaillistUrlDirTxt", kCgiBin,
       "This Script's Directory URL (The ExecCGI folder you plan to put maillist.cgi in, once generated) "
       "\nexample: " +
           kCgiBin},
      {"SearchUrlDirTxt", kCgiBin,
       "This Script's Directory URL (The ExecCGI folder you plan to put search.cgi in once generated)"
       "\nexample: " +
           kCgiBin},
      {"MsgBoardUrlDirTxt", kCgiBin,
       "This Script's Directory URL (The ExecCGI folder you plan to put msgboard.cgi in, once generated)"
       "\nexample: " +
           kCgiBin},
      {"GuestbookUrlDirTxt", kCgiBin,
       "This Script's Directory URL (The ExecCGI folder you plan to put guestbook.cgi in, once generated)"
       "\nexample: " +
           kCgiBin},
      {"LoginUrlDirTxt", kCgiBin,
       "This Script's Directory URL (The ExecCGI folder you plan to put login.cgi in once generated)"
       "\nexample: " +
           kCgiBin},
      {"ReferralAdminMessageTxt", kMessage,
       "You can add a message (including URL's and Emails) to the referral message"},
      {"MaillistAdminMessageTxt", kMessage,
       "You can add a message (including URL's and Emails) to all outgoing List Emails"},
      {"SearchStartPathTxt", "/usr/local/webroot/you/www",
       "Absolute server path to the directory in which you want the search to begin. If you don't know this "
       "then you need to ask your server ISP.\nexample: /usr/local/webroot/you/www"},
      {"SearchStartUrlTxt", "http://www.example.com/",
       "The URL of the above folder.\nexample: http://www.example.com/"},
      {"SrchExcldDirsTxt", "members|library/personal|products/software/notReadyYet",
       "Any directories subsiquent to your Search directory(above) which you do NOT want searched, separated "
       "by a |(atop your \\ key)\nexample:  members|library/personal|products/software/notReadyYet"},
      {"SrchExcldFylesTxt", "links.html|framePayneLeft.html|*.txt|help.*",
       "Any Files(pages) which you do NOT want searched, separated by a | (atop your \\ key)\nexample: "
       "links.html|framePayneLeft.html|*.txt|help.*"},
      {"MsgBoardTitleTxt", "Users Forum", "The Title or Name of your Message Board/Forum."},
      {"MembersUrlTxt", "http://www.example.com/members/members.html",
       "URL to your Members Webpage to return successful logins to \nexample: "
       "http://www.example.com/members/members.html"},
      {"LoginAdminMessageTxt", kMessage,
       "Slogan,.. Promotion,.. Definition etc.., (Will appear in Member confirmation Emails)"},
      {"LoginMaillistPathTxt", "/usr/local/webroot/you/cgi-bin/maillist/",
       "The Path on your server to the folder containing your maillist.cgi, enables 'Add Me To Your Mailing "
       "List'.\n example: /usr/local/webroot/you/cgi-bin/maillist/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_of(c.name), c.text) << c.name;
    EXPECT_EQ(tip(c.name), c.tip) << c.name;
  }
  for (ScriptKind kind : kAllScriptKinds) {
    const std::string p(widget_prefix(kind));
    EXPECT_EQ(value_of(p + "OpDirTxt"), "output/" + std::string(file_name(kind)) + "/");
    EXPECT_EQ(tip(p + "OpDirTxt"), "Your default 'output' folder is located in your Perl-qorver directory");
  }
}

TEST_F(PagesTest, RowLabelsButtonsAndNotesShowTheirTexts) {
  struct Case {
    std::string name, text;
  } labels[] = {
      {"CompilationSettingsLabel", "These Apply to All Compilations"},
      {"SiteNameLabel", "Site Name"},
      {"HomePageUrlLabel", "Homepage URL"},
      {"SendmailPathLabel", "Path to sendmail"},
      {"BodyAlignLabel", "  Alignment"},
      {"TableBorderLabel", "  Table Border"},
      {"MaillistUrlDirLabel", "Mailing List URL"},
      {"MaillistAllowSendListLabel", "Select to Allow Members to Email the Mailing List"},
      {"MsgBoardDisableHtmlLabel", "Select to have all HTML scripting removed from postings"},
      {"MsgBoardAllowEmailLabel", "Select to allow submission of Emails for direct reply"},
      {"SrchExcldDirsLabel", "Exclude Dir's"},
      {"ReferralAdminMessageLabel", "Admin Message"},
      {"FeedbackNoteLabel4",
       "imperitive to the functionality of your scripts,\nand therefore must be correct "},
      {"ReferralNoteLabel1", "Site URL and Email are added to Emails"},
      {"GuestbookNoteLabel2", "for your Guestbook"},
      {"GuestbookNoteLabel4", ""},
      {"FeedbackUrlDirFileLabel", "feedback.cgi"},
      {"FeedbackOpDirFileLabel", "feedback .cgi"},
      {"SearchOpDirFileLabel", "search.cgi"},
      {"LoginDirectoryLabel", "login.cgi"},
      {"LoginOPdirLabel", "login.cgi"},
  };
  for (const auto& c : labels) {
    auto* label = w<Gtk::Label>(c.name);
    if (label) {
      EXPECT_EQ(label->get_text(), c.text) << c.name;
    }
  }
  EXPECT_EQ(w<Gtk::Button>("PreviewStyleBtn")->get_label(), " Preview Style ");
  EXPECT_EQ(tip("PreviewStyleBtn"), "Preview current <style> settings.");
  const char* generate_tips[] = {"Generate Feedback Script",      "Generate Referral Script",
                                 "Generate Mailing List Script",  "Generate Site Search Script",
                                 "Generate Message Board Script", "Generate Guestbook Script",
                                 "Generate Member Login Script"};
  for (ScriptKind kind : kAllScriptKinds) {
    const std::string p(widget_prefix(kind));
    EXPECT_EQ(w<Gtk::Button>(p + "QorvePerlBtn")->get_label(), "! QORVE PERL !");
    EXPECT_EQ(tip(p + "QorvePerlBtn"), generate_tips[static_cast<int>(kind)]);
    EXPECT_EQ(w<Gtk::Button>(p + "OpDirBrowseBtn")->get_label(), "Browse");
  }
}

TEST_F(PagesTest, OptionalChecksStartOffWithTheirFieldsReadOnly) {
  const char* with_field[] = {"BannerPath",
                              "FontFamily",
                              "FgColor",
                              "BgColor",
                              "LinkColor",
                              "LinkHoverColor",
                              "ReferralAdminMessage",
                              "MaillistAdminMessage",
                              "SrchExcldDirs",
                              "SrchExcldFyles",
                              "LoginAdminMessage",
                              "LoginMaillistPath"};
  for (const char* key : with_field) {
    auto* check = w<Gtk::CheckButton>(std::string(key) + "Chk");
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->get_active()) << key;
    EXPECT_TRUE(check->get_sensitive()) << key;
    EXPECT_EQ(tip(std::string(key) + "Chk"), kOptionTip) << key;
    const std::string field = std::string(key) + "Txt";
    if (auto* entry = find_named<Gtk::Entry>(main_, field)) {
      EXPECT_FALSE(entry->get_editable()) << field;
      EXPECT_TRUE(entry->get_sensitive()) << field << " still shows its text";
    } else {
      auto* view = w<Gtk::TextView>(field);
      ASSERT_NE(view, nullptr);
      EXPECT_FALSE(view->get_editable()) << field;
    }
  }
  for (const char* flag : {"MaillistAllowSendListChk", "MsgBoardDisableHtmlChk", "MsgBoardAllowEmailChk"}) {
    auto* check = w<Gtk::CheckButton>(flag);
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->get_active()) << flag;
    EXPECT_TRUE(check->get_sensitive()) << flag;
    EXPECT_EQ(tip(flag), kOptionTip) << flag;
    const std::string key = std::string(flag).substr(0, std::string(flag).size() - 3);
    EXPECT_EQ(widget_by_name(main_, key + "Txt"), nullptr) << "the tick is the whole setting";
  }
}

TEST_F(PagesTest, OutputDirectoryRowsStartOnTheDefaultFolder) {
  const std::string quoted =
      "Check to change from default(Your default 'output' foloder is located in you Perl-qorver directory)";
  for (ScriptKind kind : kAllScriptKinds) {
    const std::string p(widget_prefix(kind));
    auto* check = w<Gtk::CheckButton>(p + "OpDirChk");
    auto* browse = w<Gtk::Button>(p + "OpDirBrowseBtn");
    auto* entry = w<Gtk::Entry>(p + "OpDirTxt");
    ASSERT_TRUE(check && browse && entry) << p;
    EXPECT_FALSE(check->get_active()) << p;
    EXPECT_TRUE(check->get_sensitive()) << p;
    EXPECT_EQ(tip(p + "OpDirChk"), kind == ScriptKind::Feedback
                                       ? "Check to change from default(Your default output foloder is "
                                         "located in you Perl-qorver directory)"
                                       : quoted)
        << p;
    EXPECT_FALSE(entry->get_editable()) << p;
    EXPECT_FALSE(browse->get_sensitive()) << p;
    EXPECT_EQ(tip(p + "OpDirBrowseBtn"), "Change Output Directory") << p;
  }
}

TEST_F(PagesTest, CombosOfferTheirListsAndCannotBeTypedInto) {
  struct Case {
    std::string name;
    std::vector<std::string> items;
  } cases[] = {
      {"BodyAlignTxt", {"center", "left", "right", "justify", "inherit"}},
      {"FontSizeTxt", {"12px", "10px", "8px", "14px", "16px"}},
      {"TableBorderTxt", {"1px", "2px", "3px", "4px", "0px"}},
  };
  for (const auto& c : cases) {
    auto* combo = w<Gtk::ComboBoxText>(c.name);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->get_has_entry()) << c.name;
    EXPECT_FALSE(combo->get_entry()->get_editable()) << c.name;
    std::vector<std::string> shown;
    auto model = combo->get_model();
    for (const auto& row : model->children()) {
      Glib::ustring text;
      row.get_value(combo->get_entry_text_column(), text);
      shown.push_back(text);
    }
    EXPECT_EQ(shown, c.items) << c.name;
    EXPECT_EQ(combo->get_entry()->get_text(), c.items.front());
  }
  auto* align = w<Gtk::ComboBoxText>("BodyAlignTxt");
  align->set_active(3);
  EXPECT_EQ(align->get_entry()->get_text(), "justify");

  // A click on the text that cannot be typed into opens the list.
  auto* size = w<Gtk::ComboBoxText>("FontSizeTxt");
  w<Gtk::Notebook>("UpperNotebook")->set_current_page(1);
  drain();
  press_button(*size->get_entry(), 1);
  EXPECT_TRUE(wait_until([&] { return size->property_popup_shown().get_value(); }));
  size->popdown();
  drain();
}

// Typing reaches the required fields; it does nothing where the field waits
// for its check button, in a combo's entry or in an explanation pane.
TEST_F(PagesTest, OnlyEditableFieldsTakeTypedText) {
  struct Case {
    std::string name;
    bool takes_text;
  } cases[] = {
      {"SiteNameTxt", true},
      {"MsgBoardTitleTxt", true},
      {"FgColorTxt", false},
      {"LoginMaillistPathTxt", false},
      {"GuestbookOpDirTxt", false},
      {"ReferralAdminMessageTxt", false},
      {"CSHTxt", false},
      {"LoginHelpTxt", false},
  };
  for (const auto& c : cases) {
    const std::string before = value_of(c.name);
    type_into(c.name);
    const std::string after = value_of(c.name);
    if (c.takes_text) {
      EXPECT_NE(after.find("zq"), std::string::npos) << c.name << ": " << after;
    } else {
      EXPECT_EQ(after, before) << c.name;
    }
  }
  auto* font_size = w<Gtk::ComboBoxText>("FontSizeTxt");
  w<Gtk::Notebook>("UpperNotebook")->set_current_page(1);
  drain();
  font_size->get_entry()->grab_focus();
  drain();
  ASSERT_TRUE(font_size->get_entry()->has_focus());
  send_key(*main_, GDK_KEY_9, GdkModifierType(0));
  EXPECT_EQ(font_size->get_entry()->get_text(), "12px");
}

// The recurring rows sit in the same cells on every script page, and each
// table has the size of its page's layout.
TEST_F(PagesTest, ScriptRowsSitInTheirCells) {
  struct Page {
    ScriptKind kind;
    const char* table;
    int rows;
    int op_dir_row;
  } pages[] = {
      {ScriptKind::Feedback, "table2", 7, 5},   {ScriptKind::Referral, "table3", 5, 3},
      {ScriptKind::Maillist, "table4", 5, 3},   {ScriptKind::Search, "table5", 7, 5},
      {ScriptKind::MsgBoard, "table6", 6, 4},   {ScriptKind::Guestbook, "table1", 7, 5},
      {ScriptKind::Login, "LoginTable1", 6, 4},
  };
  for (const auto& page : pages) {
    const std::string p(widget_prefix(page.kind));
    auto* grid = w<Gtk::Grid>(page.table);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(rows_and_columns(*grid), std::make_pair(page.rows, 5)) << page.table;
    const int r = page.op_dir_row;
    struct Expect {
      std::string name;
      Cell cell;
    } cells[] = {
        {p + "UrlDirChk", {0, 0, 1}},          {p + "UrlDirLabel", {1, 0, 1}},
        {p + "UrlDirTxt", {2, 0, 2}},          {p + "OpDirChk", {0, r, 1}},
        {p + "OpDirLabel", {1, r, 1}},         {p + "OpDirBrowseBtn", {2, r, 1}},
        {p + "OpDirTxt", {3, r, 1}},           {p + "QorvePerlArrow", {0, r + 1, 1}},
        {p + "QorvePerlLabel", {1, r + 1, 1}}, {p + "QorvePerlBtn", {2, r + 1, 3}},
    };
    for (const auto& e : cells) {
      auto* widget = w<Gtk::Widget>(e.name);
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(widget->get_parent(), grid) << e.name;
      EXPECT_EQ(cell_of(*widget), e.cell) << e.name;
    }
    auto* arrow = w<Gtk::Arrow>(p + "QorvePerlArrow");
    EXPECT_EQ(arrow->property_arrow_type().get_value(), Gtk::ARROW_RIGHT);
    EXPECT_EQ(arrow->property_shadow_type().get_value(), Gtk::SHADOW_OUT);
  }
  // The file-name labels stand in column 4 of both rows.
  EXPECT_EQ(cell_of(*w<Gtk::Widget>("LoginDirectoryLabel")), (Cell{4, 0, 1}));
  EXPECT_EQ(cell_of(*w<Gtk::Widget>("LoginOPdirLabel")), (Cell{4, 4, 1}));
  EXPECT_EQ(cell_of(*w<Gtk::Widget>("FeedbackOpDirFileLabel")), (Cell{4, 5, 1}));
}

TEST_F(PagesTest, PageSpecificCellsAndUpperTables) {
  struct Expect {
    std::string name;
    Cell cell;
  } cells[] = {
      {"CompilationSettingsLabel", {1, 0, 2}},
      {"SiteNameChk", {0, 1, 1}},
      {"SendmailPathTxt", {2, 5, 1}},
      {"BannerPathTxt", {2, 0, 3}},
      {"FontFamilyTxt", {2, 1, 3}},
      {"FgColorTxt", {2, 2, 1}},
      {"BodyAlignLabel", {3, 2, 1}},
      {"BodyAlignTxt", {4, 2, 1}},
      {"FontSizeTxt", {4, 3, 1}},
      {"TableBorderTxt", {4, 4, 1}},
      {"LinkHoverColorTxt", {2, 5, 1}},
      {"PreviewStyleBtn", {3, 5, 2}},
      {"ReferralAdminMessageWindow", {2, 1, 3}},
      {"ReferralNoteLabel1", {2, 2, 3}},
      {"MaillistAllowSendListChk", {0, 2, 1}},
      {"MaillistAllowSendListLabel", {1, 2, 4}},
      {"SrchExcldFylesTxt", {2, 4, 3}},
      {"MsgBoardAllowEmailLabel", {1, 3, 4}},
      {"FeedbackNoteLabel1", {2, 1, 3}},
      {"GuestbookNoteLabel4", {2, 4, 3}},
      {"MembersUrlTxt", {2, 1, 3}},
      {"LoginAdminMessageWindow", {2, 2, 3}},
  };
  for (const auto& e : cells) {
    auto* widget = w<Gtk::Widget>(e.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(cell_of(*widget), e.cell) << e.name;
  }
  EXPECT_EQ(rows_and_columns(*w<Gtk::Grid>("CompilationSettingsTable")), std::make_pair(6, 3));
  EXPECT_EQ(rows_and_columns(*w<Gtk::Grid>("SSTable1")), std::make_pair(6, 5));

  // Minimum sizes that keep the columns lined up.
  struct Size {
    std::string name;
    int width, height;
  } sizes[] = {
      {"CompilationSettingsTable", 439, -1},
      {"table2", 439, -1},
      {"CSHWindow", 162, -1},
      {"LoginHelpWindow", 162, -1},
      {"FeedbackUrlDirLabel", 105, -1},
      {"CompilationSettingsLabel", 105, -1},
      {"MsgBoardTitleLabel", 105, -1},
      {"FontSizeLabel", 90, -1},
      {"FontSizeTxt", 60, -1},
      {"MaillistAdminMessageWindow", -1, 40},
  };
  for (const auto& s : sizes) {
    int width = 0, height = 0;
    w<Gtk::Widget>(s.name)->get_size_request(width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(s.width, s.height)) << s.name;
  }
  auto* message = w<Gtk::TextView>("LoginAdminMessageTxt");
  EXPECT_EQ(message->get_wrap_mode(), Gtk::WRAP_WORD);
  auto* message_window = w<Gtk::ScrolledWindow>("LoginAdminMessageWindow");
  Gtk::PolicyType h, v;
  message_window->get_policy(h, v);
  EXPECT_EQ(std::make_pair(h, v), std::make_pair(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS));
}

TEST_F(PagesTest, FramesCarryTheirTitles) {
  struct Case {
    std::string frame, title;
  } cases[] = {
      {"CompilationSettingsFrame1", "Generic Compilation Settings"},
      {"CSHFrame", "Settings Explaination"},
      {"SSFrame1", "Compilation Style Settings"},
      {"SSHFrame", "Style Explaination"},
      {"frame9", "Feedback Compilation Settings"},
      {"frame10", "Feedback  Explaination"},
      {"frame14", "Mailing List  Explaination"},
      {"frame16", "Site Search Explaination"},
      {"frame18", "Message Board Explain"},
      {"Guestbook", "Guestbook Explaination"},
      {"frame6", "Member Login Compilation Settings"},
      {"LoginHelpFrame", "Member Login Explaination"},
  };
  for (const auto& c : cases) {
    auto* frame = w<Gtk::Frame>(c.frame);
    if (frame) {
      EXPECT_EQ(frame->get_label(), c.title) << c.frame;
    }
  }
}

// The explanation panes: short blank-led lines, headings and the closing
// paragraph in the heading colour, bodies in the pane's own.
TEST_F(PagesTest, ExplanationPanesShowColouredHeadingsOverShortLines) {
  struct Pane {
    std::string window, pane;
    std::vector<std::string> headings;
    std::string closing_first_line;
  } panes[] = {
      {"CSHWindow",
       "CSHTxt",
       {"  -Site Name:", "  -HomePage URL:", "  -Admin Email:", "  -Path to Perl:", "  -Path to sendmail:"},
       "  Refer to the FAQ"},
      {"SSHWindow",
       "SSHTxt",
       {"  -Banner/Logo:", "  -Background Color:", "  -Foreground Color:", "  -Font Family:",
        "  -Link Color:", "  -Link Hover Color:", "  -Alignment:", "  -Font Size:", "  -Table Border:"},
       "  Refer to the FAQ"},
      {"scrolledwindow14",
       "FeedbackHelpTxt",
       {"  -Feedback URL:", "  -Output Directory:"},
       "  Refer to the FAQ"},
      {"scrolledwindow15",
       "ReferralHelpTxt",
       {"  -Referral URL:", "  -Admin Message:", "  -Output Directory:"},
       "  Refer to the FAQ"},
      {"scrolledwindow18",
       "MaillistHelpTxt",
       {"  -Maillist URL:", "  -Admin Message:", "  -Allow Email:", "  -Output Directory:"},
       "  Refer to the FAQ"},
      {"scrolledwindow20",
       "SearchHelpTxt",
       {"  -Search URL:", "  -Start Path", "  -Start Url",
        "  -Exclude Dir's:", "  -Exclude Files:", "  -Output Directory:"},
       "  Refer to the FAQ"},
      {"scrolledwindow22",
       "MsgBoardHelpTxt",
       {"  -MsgBoard URL:", "  -MsgBoard Title:", "  -Disable HTML:", "  -Allow Email:",
        "  -Output Directory:"},
       "  Refer to the FAQ"},
      {"GuestbookHelpWindow",
       "GuestbookHelpTxt",
       {"  -Guestbook URL:", "  -Output Directory:"},
       "  Refer to the FAQ"},
      {"LoginHelpWindow",
       "LoginHelpTxt",
       {"  -Login URL:", "  -Members URL:", "  -Admin Message:", "  -Maillist Path:", "  -Output Directory:"},
       "  Refer to the FAQ"},
  };
  const Gdk::RGBA blue = heading_colour();
  EXPECT_EQ(blue.get_red_u(), 0);
  EXPECT_EQ(blue.get_green_u(), 0);
  EXPECT_EQ(blue.get_blue_u(), 0xBBBB);
  for (const auto& p : panes) {
    auto* window = w<Gtk::ScrolledWindow>(p.window);
    auto* view = w<Gtk::TextView>(p.pane);
    ASSERT_TRUE(window && view) << p.pane;
    EXPECT_EQ(view->get_parent(), window) << p.pane;
    Gtk::PolicyType h, v;
    window->get_policy(h, v);
    EXPECT_EQ(h, Gtk::POLICY_NEVER) << p.pane;
    EXPECT_EQ(v, Gtk::POLICY_ALWAYS) << p.pane;
    EXPECT_FALSE(view->get_editable()) << p.pane;
    EXPECT_EQ(tip(p.pane), "Inline Explaination");

    auto buffer = view->get_buffer();
    auto tag = buffer->get_tag_table()->lookup(kHeadingTagName);
    ASSERT_TRUE(tag) << p.pane;
    const Gdk::RGBA colour = tag->property_foreground_rgba().get_value();
    EXPECT_TRUE(colour == blue) << p.pane;

    // Walk the lines: headings come in the listed order, each coloured; the
    // lines between them are bodies, never coloured; the last lines, from
    // the FAQ line on, are the coloured closing paragraph.
    const std::string text = buffer->get_text();
    ASSERT_FALSE(text.empty()) << p.pane;
    EXPECT_EQ(text.back(), '\n') << p.pane;
    size_t next_heading = 0;
    bool in_closing = false;
    int body_lines = 0;
    for (int line = 0; line < buffer->get_line_count() - 1; ++line) {
      auto start = buffer->get_iter_at_line(line);
      auto end = start;
      end.forward_to_line_end();
      const std::string shown = buffer->get_text(start, end);
      EXPECT_LE(Glib::ustring(shown).size(), 24u) << p.pane << ": '" << shown << "'";
      EXPECT_TRUE(!shown.empty() && shown[0] == ' ') << p.pane << ": '" << shown << "'";
      const bool coloured = start.has_tag(tag);
      if (next_heading < p.headings.size() && shown == p.headings[next_heading]) {
        EXPECT_TRUE(coloured) << p.pane << ": " << shown;
        EXPECT_TRUE(next_heading == 0 || body_lines > 0) << p.pane << ": heading without body";
        ++next_heading;
        body_lines = 0;
      } else if (next_heading == p.headings.size() && shown == p.closing_first_line) {
        in_closing = true;
      } else if (in_closing) {
        EXPECT_TRUE(coloured) << p.pane << ": " << shown;
      } else {
        EXPECT_FALSE(coloured) << p.pane << ": " << shown;
        ++body_lines;
      }
    }
    EXPECT_EQ(next_heading, p.headings.size()) << p.pane << ": headings missing or out of order";
    EXPECT_TRUE(in_closing) << p.pane << ": no closing paragraph";
  }
}

// The script URL bodies name their own kind of script.
TEST_F(PagesTest, UrlExplanationsNameTheirKind) {
  struct Case {
    const char* pane;
    const char* line;
  } cases[] = {{"FeedbackHelpTxt", " feedback script,"}, {"ReferralHelpTxt", " Referral script,"},
               {"MaillistHelpTxt", " Maillist script,"}, {"SearchHelpTxt", " Search script,"},
               {"MsgBoardHelpTxt", " msgboard script,"}, {"GuestbookHelpTxt", " Guestbook script,"},
               {"LoginHelpTxt", " Login script,"}};
  for (const auto& c : cases) {
    const std::string text = w<Gtk::TextView>(c.pane)->get_buffer()->get_text();
    // The fourth line after the URL heading.
    size_t at = text.find(":\n");
    ASSERT_NE(at, std::string::npos) << c.pane;
    at += 2;
    for (int skip = 0; skip < 3; ++skip) at = text.find('\n', at) + 1;
    EXPECT_EQ(text.substr(at, text.find('\n', at) - at), c.line) << c.pane;
  }
}

}  // namespace
}  // namespace pq::test

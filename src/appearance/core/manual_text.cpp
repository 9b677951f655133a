#include "appearance/core/manual_text.hpp"

namespace pq {
namespace {

constexpr const char* kContains = "   Contains the following funtions;\n";

constexpr ManualRow kRows[] = {
    {"\n   - Perl-qorver Version 2.2 Users Manual -\n\n",
     "   Welcome to Perl-qorver. This manual tells you what each of the program's buttons,\n"
     "   menus and fields does. It does not explain what the settings mean for the script\n"
     "   you generate: for that, read the explanation pane beside each field, or open the\n"
     "   FAQ from the Help menu.\n"},
    {"\n Main Menubar(Top Left):\n", " All of Perl-qorver's functions are contained within.\n"},
    {"\n   Project Menu (Alt+P):\n", kContains},
    {"\n     New Project (Alt+N):\n",
     "     Loads all of the default values: every entry field, every toggle button state,\n"
     "     the tooltips state, the project notebook page and the skin.\n"
     "     To change the defaults, use 'Set Current Default' from the Options menu.\n"},
    {"\n     Load Project (Alt+L):\n",
     "     Loads a project you saved earlier, with the same items as New Project: fields,\n"
     "     toggle buttons, tooltips state, notebook page and skin.\n"},
    {"\n     Save Project (Alt+S):\n",
     "     Saves the current settings as a project under a name of your choice, with the\n"
     "     same items: fields, toggle buttons, tooltips state, notebook page and skin.\n"},
    {"\n     Compile Project (Alt+C):\n",
     "     Generates the CGI Perl script, with its supporting read-me and links files, into\n"
     "     the selected output directory. The kind of script follows the page of the lower\n"
     "     notebook that is currently selected.\n"},
    {"\n     Open OP Dir (Alt+F):\n",
     "     Opens your last output folder,..\n     or the default output folder if no compiles have been "
     "executed.\n"},
    {"\n     Exit (Alt+X):\n",
     "     Closes Perl-qorver. If the settings have changed since they were last loaded or\n"
     "     saved, it first asks whether to save them: Save keeps them (as the project they\n"
     "     came from, or under a name you give), Discard lets them go, and Cancel keeps you\n"
     "     where you were. New Project, Blank All Fields, Load Project and Restore Defaults\n"
     "     ask the same question before they replace your fields. (: No work lost :)\n"},
    {"\n   Edit Menu (Alt+E):\n", kContains},
    {"\n     Cut (Ctl+X)\n", nullptr},
    {"\n     Copy (Ctl+C)\n", nullptr},
    {"\n     Paste (Ctl+V)\n", nullptr},
    {"\n   Options Menu (Alt+O):\n", kContains},
    {"\n     Blank All Fields (Alt+B):\n",
     "     Clears every entry and text field and resets every toggle button. Once you know\n"
     "     your way around, you may like to make this blank start your default.\n"},
    {"\n     Set Current Default (Alt+D):\n",
     "     Makes the current settings the defaults, with the same items as New Project.\n"
     "     The defaults load when Perl-qorver starts and whenever you choose New Project.\n"},
    {"\n     Restore Defaults (Alt+R):\n",
     "     Puts back the defaults as they were when Perl-qorver was installed, for the same\n"
     "     items.\n"},
    {"\n     Skins ->:\n",
     "     The Skins change the appearance of Perl-qorver, to suit your preferences.\n"},
    {"\n       Night (Alt+1):\n", "       Internal Skin Style (: My personal favorite :).\n"},
    {"\n       Light (Alt+2):\n", "       Internal Skin Style.\n"},
    {"\n       Sky (Alt+3):\n", "       Internal Skin Style.\n"},
    {"\n       Blood (Alt+4):\n", "       Internal Skin Style.\n"},
    {"\n       Custom (Alt+5):\n",
     "       External Skin Style. The 'skins' folder in your Perl-qorver directory holds\n"
     "       'custom_skin.pqskin'. Open it in any text editor: it contains a short course on\n"
     "       designing your own skin. The folder also holds other template skins and a\n"
     "       backup copy of custom_skin.pqskin, so you cannot break anything for good.\n"},
    {"\n     Tooltips (Alt+T):\n",
     "     Turns the popup tooltips on or off. On is the default; once you are familiar\n"
     "     with the fields, you may save off as your default.\n"},
    {"\n   Help Menu (Alt+H):\n", kContains},
    {"\n     Manual (Alt+M):\n",
     "     This Window (: I'm guessing your already familiar with this function :).\n"},
    {"\n     FAQ (Alt+Q):\n",
     "     Opens Perl-qorver's frequently asked questions in your browser. They answer what\n"
     "     this manual and the explanation panes beside the fields leave unexplained.\n"},
    {"\n     WebSite (Alt+W):\n",
     "     Visit our web site for the latest upgrade, to join the mailing list, to share\n"
     "     your skins with other users, or just to say hello.\n"},
    {"\n   About Menu (Alt+A):\n", kContains},
    {"\n     Version (Alt+V):\n", "     Shows the version of Perl-qorver you are running.\n"},
    {"\n Thats all of the menu items\n You will find that the toolbar contains shortcuts to the most "
     "commonly used\n"
     " menu items.\n",
     nullptr},
    {"\n Notebook Pages/Tabs:\n", nullptr},
    {"\n   Generic Compilation Settings (Upper Notebook):\n",
     "   These settings are not optional, and they apply to every compilation. Once they\n"
     "   are right for your web site, use 'Set Current Default' so that you need not enter\n"
     "   them again each time.\n"},
    {"\n   Compilation Style Settings (Upper Notebook):\n",
     "   These settings are all optional, and they apply to every compilation. Here too,\n"
     "   'Set Current Default' saves you entering them again each time.\n"},
    {"\n   Feedback Compilation Settings (Lower Notebook):\n",
     "   The additional settings of the Feedback script, which lets your visitors send you\n"
     "   their opinions: a handy tool for keeping an eye on customer satisfaction.\n"},
    {"\n   Referral Compilation Settings (Lower Notebook):\n",
     "   The additional settings of the Referral script, a form with which your customers\n"
     "   tell their friends about your site.\n"},
    {"\n   Mailing List Compilation Settings (Lower Notebook):\n",
     "   The additional settings of the Mailing List script, for sending newsletters and\n"
     "   offers to your list of clients.\n"},
    {"\n   Site Search Compilation Settings (Lower Notebook):\n",
     "   The additional settings of the Site Search script, which helps your visitors find\n"
     "   the information on your site.\n"},
    {"\n   Message Board Compilation Settings (Lower Notebook):\n",
     "   The additional settings of the Message Board script, where your customers can help\n"
     "   each other.\n"},
    {"\n   Guestbook Compilation Settings (Lower Notebook):\n",
     "   The additional settings of the Guestbook script, where visitors leave their\n"
     "   comments on your web site.\n"},
    {"\n   Member Login Compilation Settings (Lower Notebook):\n",
     "   The additional settings of the Member Login script: a members' area that also\n"
     "   gathers e-mail addresses for your mailing list.\n"},
    {"\n Option Check Buttons (down the left side of each notebook page)\n",
     " There are two types of option check button; each belongs to the field beside it.\n"},
    {"\n   Inactive Option Check Buttons (you can't turn them off).\n",
     "   The field beside one is required. Compiling with it empty stops with an empty\n"
     "   field notice, and a wrong value gives a script that does not work. 'Save Project'\n"
     "   and 'Set Current Default' work whatever the fields hold.\n"},
    {"\n   Active Option Check Buttons (you can turn them on and off).\n",
     "   The field beside one is optional. Compiling with it empty, or with its button off,\n"
     "   uses the setting's default value; a wrong value gives a script that does not work.\n"
     "   Saving works regardless.\n"},
    {"\n Text and Entry Fields(center rows of each notebook page)\n",
     " Your settings go into these. An optional field can be edited only while its check\n"
     " button is on (a locked field is drawn greyed), and the button must stay on for the\n"
     " value to be used. See Keyboard Shortcuts below for the editing keys.\n"},
    {"\n Browse Buttons(bottom of each notebook page)\n",
     " They open a window for choosing a local output directory. They are inactive unless\n"
     " their check button is on, and it must stay on for the chosen directory to be used;\n"
     " otherwise the default folder 'output/' is used. A local test folder under a cgi-bin\n"
     " directory makes a good target.\n"},
    {"\n ! QORVE PERL ! Buttons(bottom of each notebook page)\n",
     " These generate your current active project(same as the 'Compile' menu button)\n"},
    {"\n Keyboard Shortcuts:\n",
     " If you already know your way around the toolkit's keyboard navigation, or you always\n"
     " use a mouse, skip this section (: we won't tell :). Keyboard navigation takes some\n"
     " getting used to, but it is handy once you have it.\n\n"},
    {"   Tab, Shft+Tab, Ctl+Tab and the arrow(or cursor) keys:\n",
     "   all move you between into, and out of elements.\n\n"},
    {"   Spacebar, Enter, and Tab:\n",
     "   Are used in different ways for selecting items such as\n   List Menus and Combo Boxes.\n\n"},
    {"   The Text Field(Perl-qorvers Admin Message Fields) are as follows:\n\n     Motion Shortcuts\n",
     "     Ctrl-A Beginning of line\n     Ctrl-E End of line\n     Ctrl-N Next Line\n     Ctrl-P Previous "
     "Line\n"
     "     Ctrl-B Backward one character\n     Ctrl-F Forward one character\n     Alt-B Backward one word\n"
     "     Alt-F Forward one word\n\n"},
    {"     Editing Shortcuts\n",
     "     Ctrl-H Delete Backward Character (Backspace)\n     Ctrl-D Delete Forward Character (Delete)\n"
     "     Ctrl-W Delete Backward Word\n     Alt-D Delete Forward Word\n     Ctrl-K Delete to end of line\n"
     "     Ctrl-U Delete line\n\n"},
    {"     Selection Shortcuts\n",
     "     Ctrl-X Cut to clipboard\n     Ctrl-C Copy to clipboard\n     Ctrl-V Paste from clipboard\n\n"},
    {"\n That is all this manual can tell you. For further insight, see the FAQ from the Help\n"
     " menu.\n\n Happy Creating!\n",
     nullptr},
};

}  // namespace

std::span<const ManualRow> manual_rows() { return kRows; }

}  // namespace pq

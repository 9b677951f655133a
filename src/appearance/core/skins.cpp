#include "appearance/core/skins.hpp"

#include <array>

namespace pq {
namespace {

// Each sheet follows its skin's bindings in order, one section per binding.
// A state is written as a selector that excludes the others, so that a
// later skin that is silent about a state leaves the earlier skin's colour
// for it in place (its rules never match there). The theme's background
// images are switched off wherever a sheet sets a background colour, or the
// colour would not show.
constexpr const char* kNightCss = R"css(/* Night */

/* 1. widget_class "GtkWindow": window1 */
window.background:not(.popup) {
  background-color: rgb(0%, 0%, 0%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 2. widget_class "GtkFileSelection": window1 */
dialog {
  background-color: rgb(0%, 0%, 0%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 3. widget_class "*GtkMenuBar": window1 */
menubar {
  background-color: rgb(0%, 0%, 0%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 4. widget_class "*GtkEventBox": window1 */
toolitem > widget,
window > box > widget {
  background-color: rgb(0%, 0%, 0%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 5. widget_class "*GtkLabel": window1 */
label {
  color: rgb(100%, 100%, 100%);
}

/* 6. widget_class "*GtkAccelLabel": accellabel1 */
menuitem:not(:hover):not(:active):not(:checked):not(:disabled) > label {
  color: rgb(100%, 100%, 100%);
}
menuitem:hover:not(:active):not(:checked):not(:disabled) > label {
  color: rgb(30%, 30%, 70%);
}

/* 7. widget_class "*GtkMenu": menu1 */
menu {
  background-color: rgb(30%, 30%, 70%); background-image: none; color: rgb(100%, 100%, 60%);
}

/* 8. widget_class "*GtkMenuItem": menu1 */
/* An item's own background shows only while it is selected. */
menuitem:not(:hover):not(:active):not(:checked):not(:disabled) {
  color: rgb(100%, 100%, 60%);
}
menuitem:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none; color: rgb(30%, 30%, 70%);
}

/* 9. widget_class "*GtkCheckMenuItem": menu1 */
/* Check menu items are menuitem nodes too: the rules above reach them. */

/* 10. widget_class "*GtkCheckButton*": toggle_button1 */
checkbutton:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(30%, 30%, 70%); background-image: none;
}
checkbutton:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}
checkbutton:active:not(:disabled),
checkbutton:checked:not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}

/* 11. widget_class "*GtkButton*": button1 */
button:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(30%, 30%, 70%);
}
button:not(:hover):not(:active):not(:checked):not(:disabled) label {
  color: rgb(30%, 30%, 70%); text-shadow: none;
}
button:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(30%, 30%, 70%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(100%, 100%, 60%);
}
button:hover:not(:active):not(:checked):not(:disabled) label {
  color: rgb(100%, 100%, 60%); text-shadow: none;
}
button:active:not(:disabled),
button:checked:not(:disabled) {
  background-color: rgb(30%, 30%, 70%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(100%, 100%, 60%);
}
button:active:not(:disabled) label,
button:checked:not(:disabled) label {
  color: rgb(100%, 100%, 60%); text-shadow: none;
}
button:disabled {
  background-color: rgb(30%, 30%, 70%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(30%, 30%, 30%);
}
button:disabled label {
  color: rgb(30%, 30%, 30%); text-shadow: none;
}

/* 12. widget_class "*GtkNotebook": notebook1 */
notebook,
notebook > header,
notebook > stack,
notebook > header > tabs > tab:checked {
  background-color: rgb(30%, 20%, 50%); background-image: none; box-shadow: none;
}
notebook > header > tabs > tab:not(:checked) {
  background-color: rgb(30%, 30%, 70%); background-image: none; box-shadow: none;
}
notebook {
  color: rgb(100%, 100%, 100%);
}

/* 13. widget_class "*GtkScrolledWindow": notebook1 */
scrolledwindow {
  background-color: rgb(30%, 20%, 50%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 14. widget_class "*Gtk*Scrollbar": scrollbar1 */
scrollbar,
scrollbar trough {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}
scrollbar slider:not(:hover):not(:active):not(:disabled) {
  background-color: rgb(30%, 20%, 50%); background-image: none;
}
scrollbar slider:hover:not(:disabled),
scrollbar slider:active:not(:disabled) {
  background-color: rgb(30%, 30%, 70%); background-image: none;
}

/* 15. widget_class "*GtkFrame": frame1 */
frame,
frame > label {
  color: rgb(100%, 100%, 100%);
}

/* 16. widget_class "Gtk*Arrow": arrow1 */
grid > widget {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}

/* 17. widget_class "*GtkEntry": text_and_entry1 */
entry {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 18. widget_class "*GtkText": text_and_entry1 */
textview,
textview text {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 19. widget_class "*GtkOptionMenu": menu1 */
combobox button:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(30%, 30%, 70%); background-image: none; color: rgb(100%, 100%, 60%);
}
combobox button:not(:hover):not(:active):not(:checked):not(:disabled) cellview {
  color: rgb(100%, 100%, 60%);
}
combobox button:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none; color: rgb(30%, 30%, 70%);
}
combobox button:hover:not(:active):not(:checked):not(:disabled) cellview {
  color: rgb(30%, 30%, 70%);
}

/* 20. widget_class "*GtkListItem*": text_and_entry1 */
menu#gtk-combobox-popup-menu,
menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled),
row:not(:selected) {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled) cellview,
row:not(:selected) label {
  color: rgb(0%, 0%, 0%);
}

/* 21. widget "gtk-tooltips": tooltips1 */
tooltip,
tooltip.background {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
tooltip label {
  color: rgb(0%, 0%, 0%); text-shadow: none;
}
)css";

constexpr const char* kLightCss = R"css(/* Light */

/* 1. widget_class "*GtkEntry": text_and_entry2 */
entry {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 2. widget_class "*GtkText": text_and_entry2 */
textview,
textview text {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 3. widget_class "GtkWindow": window2 */
window.background:not(.popup) {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 4. widget_class "GtkFileSelection": window2 */
dialog {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 5. widget_class "*GtkMenuBar": notebook2 */
menubar {
  background-color: rgb(90%, 90%, 90%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 6. widget_class "*GtkMenu": window2 */
menu {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 7. widget_class "*GtkEventBox": notebook2 */
toolitem > widget,
window > box > widget {
  background-color: rgb(90%, 90%, 90%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 8. widget_class "*GtkLabel": window2 */
label {
  color: rgb(0%, 0%, 0%);
}

/* 9. widget_class "*GtkAccelLabel": accellabel2 */
menuitem:not(:hover):not(:active):not(:checked):not(:disabled) > label {
  color: rgb(0%, 0%, 0%);
}
menuitem:hover:not(:active):not(:checked):not(:disabled) > label {
  color: rgb(0%, 0%, 0%);
}

/* 10. widget_class "*GtkMenuItem": menu2 */
/* An item's own background shows only while it is selected. */
menuitem:not(:hover):not(:active):not(:checked):not(:disabled) {
  color: rgb(0%, 0%, 0%);
}
menuitem:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(90%, 90%, 90%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 11. widget_class "*GtkCheckMenuItem": menu2 */
/* Check menu items are menuitem nodes too: the rules above reach them. */

/* 12. widget_class "*GtkCheckButton*": toggle_button2 */
checkbutton:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(90%, 90%, 90%); background-image: none;
}
checkbutton:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
checkbutton:active:not(:disabled),
checkbutton:checked:not(:disabled) {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
checkbutton:disabled {
  background-color: rgb(90%, 90%, 90%); background-image: none;
}

/* 13. widget_class "*GtkButton*": button2 */
button:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(90%, 90%, 90%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(0%, 0%, 0%);
}
button:not(:hover):not(:active):not(:checked):not(:disabled) label {
  color: rgb(0%, 0%, 0%); text-shadow: none;
}
button:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 100%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(0%, 0%, 0%);
}
button:hover:not(:active):not(:checked):not(:disabled) label {
  color: rgb(0%, 0%, 0%); text-shadow: none;
}
button:active:not(:disabled),
button:checked:not(:disabled) {
  background-color: rgb(100%, 100%, 100%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(0%, 0%, 0%);
}
button:active:not(:disabled) label,
button:checked:not(:disabled) label {
  color: rgb(0%, 0%, 0%); text-shadow: none;
}
button:disabled {
  background-color: rgb(100%, 100%, 100%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(20%, 20%, 20%);
}
button:disabled label {
  color: rgb(20%, 20%, 20%); text-shadow: none;
}

/* 14. widget_class "*GtkNotebook": notebook2 */
notebook,
notebook > header,
notebook > stack,
notebook > header > tabs > tab:checked {
  background-color: rgb(90%, 90%, 90%); background-image: none; box-shadow: none;
}
notebook > header > tabs > tab:not(:checked) {
  background-color: rgb(100%, 100%, 100%); background-image: none; box-shadow: none;
}
notebook {
  color: rgb(0%, 0%, 0%);
}

/* 15. widget_class "*GtkScrolledWindow": notebook2 */
scrolledwindow {
  background-color: rgb(90%, 90%, 90%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 16. widget_class "*Gtk*Scrollbar": scrollbar2 */
scrollbar,
scrollbar trough {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
scrollbar slider:not(:hover):not(:active):not(:disabled) {
  background-color: rgb(90%, 90%, 90%); background-image: none;
}
scrollbar slider:hover:not(:disabled),
scrollbar slider:active:not(:disabled) {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}

/* 17. widget_class "*GtkFrame": frame2 */
frame,
frame > label {
  color: rgb(0%, 0%, 0%);
}

/* 18. widget_class "*Gtk*Arrow": notebook2 */
grid > widget {
  background-color: rgb(90%, 90%, 90%); background-image: none; color: rgb(0%, 0%, 0%);
}
arrow {
  color: rgb(0%, 0%, 0%);
}

/* 19. widget_class "*GtkOptionMenu": button2 */
combobox button:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(90%, 90%, 90%); background-image: none; color: rgb(0%, 0%, 0%);
}
combobox button:not(:hover):not(:active):not(:checked):not(:disabled) cellview {
  color: rgb(0%, 0%, 0%);
}
combobox button:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}
combobox button:hover:not(:active):not(:checked):not(:disabled) cellview {
  color: rgb(0%, 0%, 0%);
}
combobox button:active:not(:disabled),
combobox button:checked:not(:disabled) {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}
combobox button:active:not(:disabled) cellview,
combobox button:checked:not(:disabled) cellview {
  color: rgb(0%, 0%, 0%);
}
combobox button:disabled {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(20%, 20%, 20%);
}
combobox button:disabled cellview {
  color: rgb(20%, 20%, 20%);
}

/* 20. widget_class "*GtkListItem*": text_and_entry2 */
menu#gtk-combobox-popup-menu,
menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled),
row:not(:selected) {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled) cellview,
row:not(:selected) label {
  color: rgb(0%, 0%, 0%);
}

/* 21. widget "gtk-tooltips": tooltips2 */
tooltip,
tooltip.background {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
tooltip label {
  color: rgb(0%, 0%, 0%); text-shadow: none;
}
)css";

constexpr const char* kSkyCss = R"css(/* Sky */

/* 1. widget_class "*GtkEntry": text_and_entry3 */
entry {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 2. widget_class "*GtkText": text_and_entry3 */
textview,
textview text {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 3. widget_class "GtkWindow": window3 */
window.background:not(.popup) {
  background-color: rgb(40%, 50%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}

/* 4. widget_class "GtkFileSelection": window3 */
dialog {
  background-color: rgb(40%, 50%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}

/* 5. widget_class "*GtkMenuBar": notebook3 */
menubar {
  background-color: rgb(60%, 80%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}

/* 6. widget_class "*GtkMenu": window3 */
menu {
  background-color: rgb(40%, 50%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}

/* 7. widget_class "*GtkEventBox": notebook3 */
toolitem > widget,
window > box > widget {
  background-color: rgb(60%, 80%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}

/* 8. widget_class "*GtkLabel": window3 */
label {
  color: rgb(10%, 10%, 40%);
}

/* 9. widget_class "*GtkAccelLabel": accellabel3 */
menuitem:not(:hover):not(:active):not(:checked):not(:disabled) > label {
  color: rgb(10%, 10%, 40%);
}
menuitem:hover:not(:active):not(:checked):not(:disabled) > label {
  color: rgb(40%, 50%, 100%);
}

/* 10. widget_class "*GtkMenuItem": menu3 */
/* An item's own background shows only while it is selected. */
menuitem:not(:hover):not(:active):not(:checked):not(:disabled) {
  color: rgb(10%, 10%, 40%);
}
menuitem:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(60%, 80%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}

/* 11. widget_class "*GtkCheckMenuItem": menu3 */
/* Check menu items are menuitem nodes too: the rules above reach them. */

/* 12. widget_class "*GtkCheckButton*": toggle_button3 */
checkbutton:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(60%, 80%, 100%); background-image: none;
}
checkbutton:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(40%, 50%, 100%); background-image: none;
}
checkbutton:active:not(:disabled),
checkbutton:checked:not(:disabled) {
  background-color: rgb(40%, 50%, 100%); background-image: none;
}
checkbutton:disabled {
  background-color: rgb(60%, 80%, 100%); background-image: none;
}

/* 13. widget_class "*GtkButton*": button3 */
button:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(60%, 80%, 100%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(10%, 10%, 40%);
}
button:not(:hover):not(:active):not(:checked):not(:disabled) label {
  color: rgb(10%, 10%, 40%); text-shadow: none;
}
button:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(40%, 50%, 100%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(10%, 10%, 40%);
}
button:hover:not(:active):not(:checked):not(:disabled) label {
  color: rgb(10%, 10%, 40%); text-shadow: none;
}
button:active:not(:disabled),
button:checked:not(:disabled) {
  background-color: rgb(40%, 50%, 100%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(10%, 10%, 40%);
}
button:active:not(:disabled) label,
button:checked:not(:disabled) label {
  color: rgb(10%, 10%, 40%); text-shadow: none;
}
button:disabled {
  background-color: rgb(60%, 80%, 100%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(10%, 10%, 40%);
}
button:disabled label {
  color: rgb(10%, 10%, 40%); text-shadow: none;
}

/* 14. widget_class "*GtkNotebook": notebook3 */
notebook,
notebook > header,
notebook > stack,
notebook > header > tabs > tab:checked {
  background-color: rgb(60%, 80%, 100%); background-image: none; box-shadow: none;
}
notebook > header > tabs > tab:not(:checked) {
  background-color: rgb(40%, 50%, 100%); background-image: none; box-shadow: none;
}
notebook {
  color: rgb(10%, 10%, 40%);
}

/* 15. widget_class "*GtkScrolledWindow": notebook3 */
scrolledwindow {
  background-color: rgb(60%, 80%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}

/* 16. widget_class "*Gtk*Scrollbar": scrollbar3 */
scrollbar,
scrollbar trough {
  background-color: rgb(40%, 50%, 100%); background-image: none;
}
scrollbar slider:not(:hover):not(:active):not(:disabled) {
  background-color: rgb(60%, 80%, 100%); background-image: none;
}
scrollbar slider:hover:not(:disabled),
scrollbar slider:active:not(:disabled) {
  background-color: rgb(40%, 50%, 100%); background-image: none;
}

/* 17. widget_class "*GtkFrame": frame3 */
frame,
frame > label {
  color: rgb(10%, 10%, 40%);
}

/* 18. widget_class "*Gtk*Arrow": notebook3 */
grid > widget {
  background-color: rgb(60%, 80%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}
arrow {
  color: rgb(10%, 10%, 40%);
}

/* 19. widget_class "*GtkOptionMenu": button3 */
combobox button:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(60%, 80%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}
combobox button:not(:hover):not(:active):not(:checked):not(:disabled) cellview {
  color: rgb(10%, 10%, 40%);
}
combobox button:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(40%, 50%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}
combobox button:hover:not(:active):not(:checked):not(:disabled) cellview {
  color: rgb(10%, 10%, 40%);
}
combobox button:active:not(:disabled),
combobox button:checked:not(:disabled) {
  background-color: rgb(40%, 50%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}
combobox button:active:not(:disabled) cellview,
combobox button:checked:not(:disabled) cellview {
  color: rgb(10%, 10%, 40%);
}
combobox button:disabled {
  background-color: rgb(60%, 80%, 100%); background-image: none; color: rgb(10%, 10%, 40%);
}
combobox button:disabled cellview {
  color: rgb(10%, 10%, 40%);
}

/* 20. widget_class "*GtkListItem*": text_and_entry3 */
menu#gtk-combobox-popup-menu,
menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled),
row:not(:selected) {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled) cellview,
row:not(:selected) label {
  color: rgb(0%, 0%, 0%);
}

/* 21. widget "gtk-tooltips": tooltips3 */
tooltip,
tooltip.background {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
tooltip label {
  color: rgb(0%, 0%, 0%); text-shadow: none;
}
)css";

constexpr const char* kBloodCss = R"css(/* Blood */

/* 1. widget_class "GtkWindow": window4 */
window.background:not(.popup) {
  background-color: rgb(40%, 0%, 0%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 2. widget_class "GtkFileSelection": window4 */
dialog {
  background-color: rgb(40%, 0%, 0%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 3. widget_class "*GtkEventBox": notebook4 */
toolitem > widget,
window > box > widget {
  background-color: rgb(50%, 10%, 20%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 4. widget_class "*GtkLabel": window4 */
label {
  color: rgb(100%, 100%, 100%);
}

/* 5. widget_class "*GtkMenuBar": notebook4 */
menubar {
  background-color: rgb(50%, 10%, 20%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 6. widget_class "*GtkAccelLabel": accellabel4 */
menuitem:not(:hover):not(:active):not(:checked):not(:disabled) > label {
  color: rgb(100%, 100%, 100%);
}
menuitem:hover:not(:active):not(:checked):not(:disabled) > label {
  color: rgb(100%, 100%, 100%);
}

/* 7. widget_class "*GtkMenu": menu4 */
menu {
  background-color: rgb(40%, 0%, 0%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 8. widget_class "*GtkMenuItem": menu4 */
/* An item's own background shows only while it is selected. */
menuitem:not(:hover):not(:active):not(:checked):not(:disabled) {
  color: rgb(100%, 100%, 100%);
}
menuitem:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(50%, 10%, 10%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 9. widget_class "*GtkCheckMenuItem": menu4 */
/* Check menu items are menuitem nodes too: the rules above reach them. */

/* 10. widget_class "*GtkOptionMenu": menu4 */
combobox button:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(40%, 0%, 0%); background-image: none; color: rgb(100%, 100%, 100%);
}
combobox button:not(:hover):not(:active):not(:checked):not(:disabled) cellview {
  color: rgb(100%, 100%, 100%);
}
combobox button:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(50%, 10%, 10%); background-image: none; color: rgb(100%, 100%, 100%);
}
combobox button:hover:not(:active):not(:checked):not(:disabled) cellview {
  color: rgb(100%, 100%, 100%);
}

/* 11. widget_class "*GtkCheckButton*": toggle_button4 */
checkbutton:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(40%, 0%, 0%); background-image: none;
}
checkbutton:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}
checkbutton:active:not(:disabled),
checkbutton:checked:not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}

/* 12. widget_class "*GtkButton*": button4 */
button:not(:hover):not(:active):not(:checked):not(:disabled) {
  background-color: rgb(50%, 10%, 10%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(100%, 100%, 100%);
}
button:not(:hover):not(:active):not(:checked):not(:disabled) label {
  color: rgb(100%, 100%, 100%); text-shadow: none;
}
button:hover:not(:active):not(:checked):not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(50%, 10%, 10%);
}
button:hover:not(:active):not(:checked):not(:disabled) label {
  color: rgb(50%, 10%, 10%); text-shadow: none;
}
button:active:not(:disabled),
button:checked:not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(50%, 10%, 10%);
}
button:active:not(:disabled) label,
button:checked:not(:disabled) label {
  color: rgb(50%, 10%, 10%); text-shadow: none;
}
button:disabled {
  background-color: rgb(40%, 0%, 0%); background-image: none; text-shadow: none; -gtk-icon-shadow: none; color: rgb(30%, 30%, 30%);
}
button:disabled label {
  color: rgb(30%, 30%, 30%); text-shadow: none;
}

/* 13. widget_class "*GtkNotebook": notebook4 */
notebook,
notebook > header,
notebook > stack,
notebook > header > tabs > tab:checked {
  background-color: rgb(50%, 10%, 20%); background-image: none; box-shadow: none;
}
notebook > header > tabs > tab:not(:checked) {
  background-color: rgb(40%, 0%, 20%); background-image: none; box-shadow: none;
}
notebook {
  color: rgb(100%, 100%, 100%);
}

/* 14. widget_class "*GtkScrolledWindow": notebook4 */
scrolledwindow {
  background-color: rgb(50%, 10%, 20%); background-image: none; color: rgb(100%, 100%, 100%);
}

/* 15. widget_class "*Gtk*Scrollbar": scrollbar4 */
scrollbar,
scrollbar trough {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}
scrollbar slider:not(:hover):not(:active):not(:disabled) {
  background-color: rgb(50%, 10%, 10%); background-image: none;
}
scrollbar slider:hover:not(:disabled),
scrollbar slider:active:not(:disabled) {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}

/* 16. widget_class "*GtkFrame": frame4 */
frame,
frame > label {
  color: rgb(100%, 100%, 100%);
}

/* 17. widget_class "Gtk*Arrow": arrow4 */
grid > widget {
  background-color: rgb(100%, 100%, 60%); background-image: none;
}

/* 18. widget_class "*GtkEntry": text_and_entry4 */
entry {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 19. widget_class "*GtkText": text_and_entry4 */
textview,
textview text {
  background-color: rgb(100%, 100%, 100%); background-image: none; color: rgb(0%, 0%, 0%);
}

/* 20. widget_class "*GtkListItem*": text_and_entry4 */
menu#gtk-combobox-popup-menu,
menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled),
row:not(:selected) {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
menu#gtk-combobox-popup-menu > menuitem:not(:hover):not(:active):not(:checked):not(:disabled) cellview,
row:not(:selected) label {
  color: rgb(0%, 0%, 0%);
}

/* 21. widget "gtk-tooltips": tooltips4 */
tooltip,
tooltip.background {
  background-color: rgb(100%, 100%, 100%); background-image: none;
}
tooltip label {
  color: rgb(0%, 0%, 0%); text-shadow: none;
}
)css";

const std::array<const char*, 4> kBuiltinSkins = {kNightCss, kLightCss, kSkyCss, kBloodCss};

// Muted grey on grey: still legible, plainly not the white of an open field.
constexpr const char* kLockedFieldCss = R"css(
entry.locked, textview.locked, textview.locked text {
  background-color: rgb(86%, 86%, 86%);
  background-image: none;
  color: rgb(38%, 38%, 38%);
}
)css";

}  // namespace

int skin_of_selector(std::string_view selector) {
  const auto n = static_cast<int>(selector.size());
  return n >= 1 && n <= kSkinCount ? n : 0;
}

std::string_view builtin_skin_css(int skin) {
  if (skin < 1 || skin > static_cast<int>(kBuiltinSkins.size())) return {};
  return kBuiltinSkins[static_cast<std::size_t>(skin - 1)];
}

std::string_view locked_field_css() { return kLockedFieldCss; }

}  // namespace pq

// TEMPORARY skeleton: replaced by the project lifecycle commands.
#include "app/handlers.hpp"
namespace pq {
void handle_new_project(Gtk::Widget*, const void*) {}
}  // namespace pq

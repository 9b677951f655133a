#include "app/app_state.hpp"

namespace pq {

AppState& app_state() {
  static AppState state;
  return state;
}

void reset_app_state() { app_state() = AppState{}; }

}  // namespace pq

// SPDX-License-Identifier: MIT
#include "app/app_state.hpp"

namespace pq {

AppState& app_state() {
  static AppState state;
  return state;
}

void reset_app_state() { app_state() = AppState{}; }

void append_output(const std::string& entry) {
  auto& out = app_state().output;
  if (!out) {
    out = entry;
  } else {
    out->push_back('\n');
    out->append(entry);
  }
}

}  // namespace pq

// SPDX-License-Identifier: MIT
// A project's records as settings values, the way loading a project fills
// the main window's widgets, for the tools that compile without a window.
#pragma once

#include "common/core/catalogue.hpp"
#include "projects/core/project_text.hpp"

namespace pq {

// Applies the records in file order: a record whose flag is "NA" sets only
// its value; any other sets the check button from its flag and then, unless
// the value is "NA", the value. Keys the file does not hold keep what
// `values` had (the window keeps what its widgets showed).
void apply_project_records(const ParsedProject& project, MapSettingValues& values);

}  // namespace pq

// SPDX-License-Identifier: MIT
#include "projects/core/project_values.hpp"

namespace pq {

void apply_project_records(const ParsedProject& project, MapSettingValues& values) {
  for (const ProjectRecord& record : project.records) {
    if (record.flag == "NA") {
      values.set_text(record.key + "Txt", record.value);
      continue;
    }
    values.set_active(record.key + "Chk", flag_is_on(record.flag));
    if (record.value != "NA") values.set_text(record.key + "Txt", record.value);
  }
}

}  // namespace pq

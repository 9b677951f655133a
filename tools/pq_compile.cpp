// SPDX-License-Identifier: MIT
// pq-compile: writes one kind's script and support files from a project
// file, through the same header and file functions as the program, so that
// the script tests run exactly what a user would install.
//
//   pq-compile --project FILE --kind KIND --templates DIR --out DIR
//              [--set Key=Value]... [--on Key]... [--off Key]...
//
// Records set <Key>Txt to their value and <Key>Chk to their flag (flag "NA":
// the value only); --set, --on and --off are applied over them in order.
// The files go into DIR whatever the project's output folder says, and only
// when every one of them could be written.
// Exit 0 written; 1 a required field is empty or the Path to Perl holds a
// line break (the alert on stderr); 2 usage or file errors.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/alert_text.hpp"
#include "app/core/script_kind.hpp"
#include "common/core/catalogue.hpp"
#include "compiler/core/kind_files.hpp"
#include "projects/core/project_values.hpp"

namespace {

constexpr const char* kUsage =
    "usage: pq-compile --project FILE --kind KIND --templates DIR --out DIR\n"
    "                  [--set Key=Value]... [--on Key]... [--off Key]...\n"
    "KIND: feedback, referral, maillist, search, msgboard, guestbook or login\n";

int usage_error(const std::string& message) {
  std::cerr << "pq-compile: " << message << "\n" << kUsage;
  return 2;
}

struct Override {
  enum class What { Set, On, Off } what;
  std::string key;
  std::string value;
};

bool report_alerts(const pq::FileAlerts& alerts) {
  for (const auto& alert : alerts)
    std::cerr << "pq-compile: " << pq::compose_alert_text(alert.text, alert.kind) << "\n";
  return alerts.empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> project, kind_name, templates, out;
  std::vector<Override> overrides;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= argc) return usage_error("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--project") {
      project = value;
    } else if (arg == "--kind") {
      kind_name = value;
    } else if (arg == "--templates") {
      templates = value;
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--set") {
      const auto eq = value.find('=');
      if (eq == std::string::npos) return usage_error("--set needs Key=Value, got " + value);
      overrides.push_back({Override::What::Set, value.substr(0, eq), value.substr(eq + 1)});
    } else if (arg == "--on") {
      overrides.push_back({Override::What::On, value, {}});
    } else if (arg == "--off") {
      overrides.push_back({Override::What::Off, value, {}});
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  if (!project || !kind_name || !templates || !out) {
    return usage_error("--project, --kind, --templates and --out are all required");
  }
  const auto kind = pq::kind_from_file_name(*kind_name);
  if (!kind) return usage_error("unknown kind " + *kind_name);

  std::ifstream in(*project, std::ios::binary);
  if (!in) {
    std::cerr << "pq-compile: cannot read project file " << *project << "\n";
    return 2;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();

  pq::MapSettingValues values;
  pq::apply_project_records(pq::parse_project_bytes(bytes.str()), values);
  for (const auto& change : overrides) {
    const pq::CatalogueEntry* entry = pq::find_setting(change.key);
    if (!entry) return usage_error("no setting named " + change.key);
    switch (change.what) {
      case Override::What::Set:
        if (!entry->has_value_widget()) return usage_error(change.key + " has no value to set");
        values.set_text(entry->value_widget_name(), change.value);
        break;
      case Override::What::On:
      case Override::What::Off:
        if (!entry->has_check()) return usage_error(change.key + " has no check button");
        values.set_active(entry->check_widget_name(), change.what == Override::What::On);
        break;
    }
  }

  pq::FileAlerts alerts;
  const pq::KindFilesResult result = pq::write_kind_files(*kind, values, *templates, *out, alerts);
  report_alerts(alerts);
  if (result.written) return 0;
  return result.stopped ? 1 : 2;
}

// pq-compile: writes one kind's script and support files from a project
// file, through the same header and file functions as the program, so that
// the script tests run exactly what a user would install.
//
//   pq-compile --project FILE --kind KIND --templates DIR --out DIR
//              [--set Key=Value]... [--on Key]... [--off Key]...
//
// Records set <Key>Txt to their value and <Key>Chk to their flag (flag "NA":
// the value only); --set, --on and --off are applied over them in order.
// The files go into DIR whatever the project's output folder says.
// Exit 0 written; 1 a required field is empty (its label on stderr) or the
// Path to Perl holds a line break; 2 usage or file errors.

#include <cctype>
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
#include "compiler/core/file_output.hpp"
#include "compiler/core/header_lines.hpp"
#include "projects/core/project_text.hpp"

namespace {

constexpr const char* kUsage =
    "usage: pq-compile --project FILE --kind KIND --templates DIR --out DIR\n"
    "                  [--set Key=Value]... [--on Key]... [--off Key]...\n"
    "KIND: feedback, referral, maillist, search, msgboard, guestbook or login\n";

int usage_error(const std::string& message) {
  std::cerr << "pq-compile: " << message << "\n" << kUsage;
  return 2;
}

std::optional<pq::ScriptKind> parse_kind(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (pq::ScriptKind kind : pq::kAllScriptKinds) {
    if (pq::file_name(kind) == text) return kind;
  }
  return std::nullopt;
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
  const auto kind = parse_kind(*kind_name);
  if (!kind) return usage_error("unknown kind " + *kind_name);

  std::ifstream in(*project, std::ios::binary);
  if (!in) {
    std::cerr << "pq-compile: cannot read project file " << *project << "\n";
    return 2;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();

  pq::MapSettingValues values;
  for (const auto& record : pq::parse_project_text(bytes.str()).records) {
    values.set_text(record.key + "Txt", record.value);
    if (record.flag != "NA") values.set_active(record.key + "Chk", pq::flag_is_on(record.flag));
  }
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

  const pq::CompiledHeader header = pq::compile_header(*kind, values);
  if (header.stop) {
    std::cerr << header.stop->text << "\n";
    return 1;
  }

  std::string out_dir = *out;
  if (out_dir.empty() || out_dir.back() != '/') out_dir.push_back('/');
  const std::string kind_file(pq::file_name(*kind));

  pq::FileAlerts alerts;
  pq::write_script_file(pq::host_file(out_dir + kind_file + ".cgi"), header.text,
                        pq::host_file(pq::script_template_path(*templates, *kind)), alerts);
  if (!report_alerts(alerts)) return 2;

  const std::string site = values.text("SiteNameTxt");
  const std::string url_dir = values.text(std::string(pq::widget_prefix(*kind)) + "UrlDirTxt");
  for (pq::SupportPass pass : {pq::SupportPass::Snippets, pq::SupportPass::Readme, pq::SupportPass::Eula}) {
    if (pass == pq::SupportPass::Eula && !pq::has_eula(*kind)) continue;
    const std::string template_path = pq::support_template_path(*templates, pass, *kind);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(template_path, ec)) continue;
    pq::write_support_from(pq::host_file(template_path),
                           pq::host_file(pq::support_output_path(out_dir, pass, *kind)),
                           pq::support_values(pass, *kind, site, url_dir), alerts);
  }
  return report_alerts(alerts) ? 0 : 2;
}

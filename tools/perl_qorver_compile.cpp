// perl-qorver-compile: compiles a saved project without the window, for a
// site's build pipeline, a machine without a desktop, and the script tests.
// It writes the same bytes to the same folders as the window's Compile,
// from the same settings: the installed defaults first (as the window
// starts with them), then the project's records over them. Options send
// the files elsewhere, read other templates and change settings, so the
// tests drive the very command that ships.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/alert_text.hpp"
#include "app/core/desktop_target.hpp"
#include "app/core/script_kind.hpp"
#include "common/core/catalogue.hpp"
#include "compiler/core/header_lines.hpp"
#include "compiler/core/kind_files.hpp"
#include "compiler/core/value_warnings.hpp"
#include "projects/core/project_values.hpp"

namespace {

constexpr const char* kUsage =
    "usage: perl-qorver-compile [OPTION]... PROJECT [KIND...]\n"
    "\n"
    "Compiles the saved project PROJECT (a name in DIR/proj/, or the path of a\n"
    "project file) into each KIND's output folder as the project sets it, the\n"
    "same files Perl-qorver's Compile writes. Without KIND, all seven kinds.\n"
    "\n"
    "  --tree DIR       the Perl-qorver runtime tree to work in (templates/, ref/,\n"
    "                   proj/, output/); default: the current folder\n"
    "  --templates DIR  read the script templates from DIR instead of the\n"
    "                   tree's templates/\n"
    "  --out DIR        write the files of every kind into DIR, whatever output\n"
    "                   folder the project names\n"
    "  --set KEY=VALUE  give setting KEY (SiteName, FeedbackUrlDir, ...) this\n"
    "                   value instead of the project's\n"
    "  --on KEY         tick the option of setting KEY\n"
    "  --off KEY        untick it\n"
    "  --list           write nothing: print each KIND's output folder as the\n"
    "                   settings give it (\"kind: folder\"), as a compile would\n"
    "                   report it\n"
    "  KIND             feedback, referral, maillist, search, msgboard, guestbook, login\n"
    "\n"
    "The settings are the tree's ref/defaults.pqref, the project's records over\n"
    "them, then --set, --on and --off in the order given. Each problem the\n"
    "window would show as an alert is one line on standard error; a kind with a\n"
    "problem writes nothing and its earlier files stay as they were. A value\n"
    "that compiles but looks wrong (a web address without http:// or a host,\n"
    "an e-mail address without a domain) is one \"kind: warning: ...\" line on\n"
    "standard error; the files are written all the same. Exit status: 0 all\n"
    "written, 1 a kind failed, 2 usage or a project that cannot be read.\n"
    "\n"
    "Example:  perl-qorver-compile --tree ~/.local/share/perl-qorver MySite feedback search\n";

int usage_error(const std::string& message) {
  std::cerr << "perl-qorver-compile: " << message << "\n" << kUsage;
  return 2;
}

std::optional<std::string> read_bytes(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

// A project name as the Load dialog lists it, or else a path to a file.
std::optional<std::string> project_path(const std::string& project) {
  std::error_code ec;
  const std::string named = "proj/" + project;
  if (project.find('/') == std::string::npos && std::filesystem::is_regular_file(named, ec)) return named;
  if (std::filesystem::is_regular_file(project, ec)) return project;
  return std::nullopt;
}

// A folder or file named where the command was started, so that it stays
// valid after moving into the tree.
std::string from_start(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

struct Change {
  enum class What { Set, On, Off } what;
  std::string key;
  std::string value;
};

struct Options {
  std::optional<std::string> tree, templates, out;
  std::vector<Change> changes;
  std::vector<std::string> words;  // the project, then the kinds
  bool help = false;
  bool list = false;
};

// Parses the command line into `options`; an error text on a usage error.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      for (++i; i < argc; ++i) options.words.emplace_back(argv[i]);
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      options.words.push_back(arg);
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return std::nullopt;
    }
    if (arg == "--list") {
      options.list = true;
      continue;
    }
    std::optional<std::string> value;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    if (arg != "--tree" && arg != "--templates" && arg != "--out" && arg != "--set" && arg != "--on" &&
        arg != "--off")
      return "unknown option " + arg;
    if (!value) {
      if (i + 1 >= argc) return arg + " needs a value";
      value = argv[++i];
    }
    if (arg == "--tree") {
      options.tree = *value;
    } else if (arg == "--templates") {
      options.templates = *value;
    } else if (arg == "--out") {
      options.out = *value;
    } else if (arg == "--set") {
      const auto eq = value->find('=');
      if (eq == std::string::npos) return "--set needs KEY=VALUE, got " + *value;
      options.changes.push_back({Change::What::Set, value->substr(0, eq), value->substr(eq + 1)});
    } else {
      options.changes.push_back({arg == "--on" ? Change::What::On : Change::What::Off, *value, {}});
    }
  }
  return std::nullopt;
}

// Applies the --set, --on and --off changes; an error text for a key that
// names no setting or one without such a widget.
std::optional<std::string> apply_changes(const std::vector<Change>& changes, pq::MapSettingValues& values) {
  for (const Change& change : changes) {
    const pq::CatalogueEntry* entry = pq::find_setting(change.key);
    if (!entry) return "no setting named " + change.key;
    if (change.what == Change::What::Set) {
      if (!entry->has_value_widget()) return change.key + " has no value to set";
      values.set_text(entry->value_widget_name(), change.value);
    } else {
      if (!entry->has_check()) return change.key + " has no option to tick";
      values.set_active(entry->check_widget_name(), change.what == Change::What::On);
    }
  }
  return std::nullopt;
}

// An alert as one line of standard error.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto error = parse(argc, argv, options)) return usage_error(*error);
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.words.empty()) return usage_error("no project named");

  std::vector<pq::ScriptKind> kinds;
  for (std::size_t i = 1; i < options.words.size(); ++i) {
    const auto kind = pq::kind_from_file_name(options.words[i]);
    if (!kind) return usage_error("unknown kind " + options.words[i]);
    kinds.push_back(*kind);
  }
  if (kinds.empty()) kinds.assign(std::begin(pq::kAllScriptKinds), std::end(pq::kAllScriptKinds));

  std::string project = options.words[0];
  if (options.tree) {
    std::error_code ec;
    if (project.find('/') != std::string::npos && std::filesystem::is_regular_file(project, ec)) {
      project = from_start(project);
    }
    if (options.templates) options.templates = from_start(*options.templates);
    if (options.out) options.out = from_start(*options.out);
    if (::chdir(options.tree->c_str()) != 0) {
      std::cerr << "perl-qorver-compile: cannot work in " << *options.tree << "\n";
      return 2;
    }
  }
  const std::string templates = options.templates.value_or("templates");
  if (!std::filesystem::is_directory(templates)) {
    if (options.templates) {
      std::cerr << "perl-qorver-compile: no templates folder " << templates << "\n";
    } else {
      std::cerr << "perl-qorver-compile: no templates/ folder here: run it in a Perl-qorver runtime tree "
                   "or give --tree DIR\n";
    }
    return 2;
  }
  const auto path = project_path(project);
  const auto bytes = path ? read_bytes(*path) : std::nullopt;
  if (!bytes) {
    std::cerr << "perl-qorver-compile: no readable project " << project << " (neither proj/" << project
              << " nor a file of that name)\n";
    return 2;
  }

  pq::MapSettingValues values;
  if (const auto defaults = read_bytes("ref/defaults.pqref")) {
    pq::apply_project_records(pq::parse_project_bytes(*defaults), values);
  }
  pq::apply_project_records(pq::parse_project_bytes(*bytes), values);
  if (const auto error = apply_changes(options.changes, values)) return usage_error(*error);

  int status = 0;
  for (pq::ScriptKind kind : kinds) {
    if (options.list) {
      const pq::CompiledHeader header = pq::compile_header(kind, values);
      if (header.stop) {
        std::cerr << pq::file_name(kind) << ": "
                  << one_line(pq::compose_alert_text(header.stop->text, header.stop->kind)) << "\n";
        status = 1;
      } else if (options.out) {
        std::cout << pq::file_name(kind) << ": " << *options.out << (options.out->ends_with('/') ? "" : "/")
                  << "\n";
      } else {
        std::cout << pq::file_name(kind) << ": " << pq::to_host_path(header.output_dir) << "\n";
      }
      continue;
    }
    pq::FileAlerts alerts;
    const pq::KindFilesResult result =
        pq::write_kind_files(kind, values, templates, options.out, pq::CommitPolicy::WholeKind, alerts);
    for (const auto& alert : alerts) {
      std::cerr << pq::file_name(kind) << ": " << one_line(pq::compose_alert_text(alert.text, alert.kind))
                << "\n";
    }
    if (!result.stopped) {
      for (const auto& warning : pq::value_warnings(kind, values)) {
        std::cerr << pq::file_name(kind) << ": warning: " << warning << "\n";
      }
    }
    if (result.written) {
      std::cout << pq::file_name(kind) << ": " << result.output_dir << "\n";
    } else {
      status = 1;
    }
  }
  return status;
}

// perl-qorver-compile: compiles a saved project without the window, for a
// site's build pipeline or a machine without a desktop. It writes the same
// bytes to the same folders as the window's Compile, from the same
// settings: the installed defaults first (as the window starts with them),
// then the project's records over them.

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
#include "compiler/core/header_lines.hpp"
#include "compiler/core/kind_files.hpp"
#include "projects/core/project_values.hpp"

namespace {

constexpr const char* kUsage =
    "usage: perl-qorver-compile [--tree DIR] [--list] PROJECT [KIND...]\n"
    "\n"
    "Compiles the saved project PROJECT (a name in DIR/proj/, or the path of a\n"
    "project file) into each KIND's output folder as the project sets it, the\n"
    "same files Perl-qorver's Compile writes. Without KIND, all seven kinds.\n"
    "\n"
    "  --tree DIR  the Perl-qorver runtime tree to work in (templates/, ref/,\n"
    "              proj/, output/); default: the current folder\n"
    "  --list      write nothing: print each KIND's output folder as the project\n"
    "              sets it (\"kind: folder\"), as a compile would report it\n"
    "  KIND        feedback, referral, maillist, search, msgboard, guestbook, login\n"
    "\n"
    "Each problem the window would show as an alert is one line on standard\n"
    "error; a kind with a problem writes nothing and its earlier files stay as\n"
    "they were. Exit status: 0 all written, 1 a kind failed, 2 usage or a\n"
    "project that cannot be read.\n"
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

// An alert as one line of standard error.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> tree;
  bool list_only = false;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--tree") {
      if (i + 1 >= argc) return usage_error("--tree needs a folder");
      tree = argv[++i];
    } else if (arg.rfind("--tree=", 0) == 0) {
      tree = arg.substr(7);
    } else if (arg == "--list") {
      list_only = true;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) words.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return usage_error("no project named");

  std::vector<pq::ScriptKind> kinds;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const auto kind = pq::kind_from_file_name(words[i]);
    if (!kind) return usage_error("unknown kind " + words[i]);
    kinds.push_back(*kind);
  }
  if (kinds.empty()) kinds.assign(std::begin(pq::kAllScriptKinds), std::end(pq::kAllScriptKinds));

  // A path given relative to where the command was started stays valid
  // after moving into the tree.
  std::string project = words[0];
  if (tree) {
    std::error_code ec;
    if (project.find('/') != std::string::npos && std::filesystem::is_regular_file(project, ec)) {
      project = std::filesystem::absolute(project, ec).string();
    }
    if (::chdir(tree->c_str()) != 0) {
      std::cerr << "perl-qorver-compile: cannot work in " << *tree << "\n";
      return 2;
    }
  }
  if (!std::filesystem::is_directory("templates")) {
    std::cerr << "perl-qorver-compile: no templates/ folder here: run it in a Perl-qorver runtime tree "
                 "or give --tree DIR\n";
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

  int status = 0;
  for (pq::ScriptKind kind : kinds) {
    if (list_only) {
      const pq::CompiledHeader header = pq::compile_header(kind, values);
      if (header.stop) {
        std::cerr << pq::file_name(kind) << ": "
                  << one_line(pq::compose_alert_text(header.stop->text, header.stop->kind)) << "\n";
        status = 1;
      } else {
        std::cout << pq::file_name(kind) << ": " << pq::to_host_path(header.output_dir) << "\n";
      }
      continue;
    }
    pq::FileAlerts alerts;
    const pq::KindFilesResult result = pq::write_kind_files(kind, values, "templates", std::nullopt, alerts);
    for (const auto& alert : alerts) {
      std::cerr << pq::file_name(kind) << ": " << one_line(pq::compose_alert_text(alert.text, alert.kind))
                << "\n";
    }
    if (result.written) {
      std::cout << pq::file_name(kind) << ": " << result.output_dir << "\n";
    } else {
      status = 1;
    }
  }
  return status;
}

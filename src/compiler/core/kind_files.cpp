// SPDX-License-Identifier: MIT
#include "compiler/core/kind_files.hpp"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/core/desktop_target.hpp"
#include "compiler/core/header_lines.hpp"

namespace pq {

namespace {

struct PendingFile {
  FilePath target;
  FilePath staged;  // written here, renamed onto target.host at the end
};

PendingFile pending(const FilePath& target) {
  return {target, {target.shown, target.host + ".tmp-" + std::to_string(::getpid())}};
}

void discard(const std::vector<PendingFile>& files) {
  for (const auto& file : files) std::remove(file.staged.host.c_str());
}

}  // namespace

KindFilesResult write_kind_files(ScriptKind kind, const SettingValues& values,
                                 std::string_view templates_root,
                                 const std::optional<std::string>& output_dir_override, FileAlerts& alerts) {
  const CompiledHeader header = compile_header(kind, values);
  if (header.stop) {
    alerts.push_back({header.stop->text, header.stop->kind});
    return {.written = false, .stopped = true, .output_dir = {}};
  }
  const std::size_t alerts_before = alerts.size();
  std::string host_dir;
  if (output_dir_override) {
    host_dir = *output_dir_override;
    if (host_dir.empty() || host_dir.back() != '/') host_dir.push_back('/');
  } else {
    host_dir = to_host_path(header.output_dir);
  }
  const auto file_in_dir = [&](const std::string& directory_form_path) {
    return output_dir_override ? host_file(host_dir + directory_form_path.substr(header.output_dir.size()))
                               : from_directory_form(directory_form_path);
  };

  std::vector<PendingFile> files;
  files.push_back(pending(file_in_dir(script_path(header.output_dir, kind))));
  write_script_file(files.back().staged, header.text, host_file(script_template_path(templates_root, kind)),
                    alerts);

  const std::string site = values.text("SiteNameTxt");
  const std::string url_dir = values.text(std::string(widget_prefix(kind)) + "UrlDirTxt");
  for (SupportPass pass : {SupportPass::Snippets, SupportPass::Readme, SupportPass::Eula}) {
    if (pass == SupportPass::Eula && !has_eula(kind)) continue;
    files.push_back(pending(file_in_dir(support_output_path(header.output_dir, pass, kind))));
    write_support_from(host_file(support_template_path(templates_root, pass, kind)), files.back().staged,
                       support_values(pass, kind, site, url_dir), alerts);
  }

  if (alerts.size() != alerts_before) {
    discard(files);
    return {};
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::rename(files[i].staged.host.c_str(), files[i].target.host.c_str()) != 0) {
      alerts.push_back({files[i].target.shown, AlertKind::FileError});
      discard({files.begin() + static_cast<std::ptrdiff_t>(i), files.end()});
      return {};
    }
  }
  return {.written = true, .stopped = false, .output_dir = host_dir};
}

}  // namespace pq

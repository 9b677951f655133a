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
                                 const std::optional<std::string>& output_dir_override, CommitPolicy policy,
                                 FileAlerts& alerts) {
  const CompiledHeader header = compile_header(kind, values);
  if (header.stop) {
    alerts.push_back({header.stop->text, header.stop->kind});
    return {.written = false, .stopped = true, .directory = {}, .output_dir = {}};
  }
  KindFilesResult result{
      .written = false, .stopped = false, .directory = header.output_dir, .output_dir = {}};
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
  const bool staged = policy == CommitPolicy::WholeKind;
  // Where each file is written: its target itself, or a file beside it.
  std::vector<PendingFile> files;
  const auto next_file = [&](const std::string& directory_form_path) {
    const FilePath target = file_in_dir(directory_form_path);
    files.push_back(staged ? pending(target) : PendingFile{target, target});
    return files.back().staged;
  };

  const bool script_written =
      write_script_file(next_file(script_path(header.output_dir, kind)), header.text,
                        host_file(script_template_path(templates_root, kind)), alerts);
  if (!script_written && !staged) return result;

  const std::string site = values.text("SiteNameTxt");
  const std::string url_dir = values.text(std::string(widget_prefix(kind)) + "UrlDirTxt");
  for (SupportPass pass : {SupportPass::Snippets, SupportPass::Readme, SupportPass::Eula}) {
    if (pass == SupportPass::Eula && !has_eula(kind)) continue;
    write_support_from(host_file(support_template_path(templates_root, pass, kind)),
                       next_file(support_output_path(header.output_dir, pass, kind)),
                       support_values(pass, kind, site, url_dir), alerts);
  }

  if (alerts.size() != alerts_before) {
    if (staged) discard(files);
    return result;
  }
  if (staged) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (std::rename(files[i].staged.host.c_str(), files[i].target.host.c_str()) != 0) {
        alerts.push_back({files[i].target.shown, AlertKind::FileError});
        discard({files.begin() + static_cast<std::ptrdiff_t>(i), files.end()});
        return result;
      }
    }
  }
  result.written = true;
  result.output_dir = host_dir;
  return result;
}

}  // namespace pq

// SPDX-License-Identifier: MIT
#include "compiler/core/file_output.hpp"

#include "app/core/desktop_target.hpp"
#include "common/core/perl_text.hpp"

namespace pq {

namespace {

constexpr std::size_t kPieceBytes = 199;

std::FILE* open_host(const FilePath& path, const char* how) { return std::fopen(path.host.c_str(), how); }

void read_write_alerts(const StreamErrors& errors, const FilePath& source, const FilePath& target,
                       FileAlerts& alerts) {
  if (errors.read_error) alerts.push_back({read_error_text(source.shown), AlertKind::Standalone});
  if (errors.write_error) alerts.push_back({write_error_text(target.shown), AlertKind::Standalone});
}

}  // namespace

FilePath from_directory_form(std::string_view path) { return {std::string(path), to_host_path(path)}; }

FilePath host_file(std::string_view path) { return {std::string(path), std::string(path)}; }

bool write_script_file(const FilePath& path, std::string_view header, const FilePath& template_path,
                       FileAlerts& alerts) {
  FileReplacement out(path.host);
  if (!out.opened()) {
    alerts.push_back({path.shown, AlertKind::FileError});
    return false;
  }
  if (!out.write(header)) {
    alerts.push_back({kShortWriteText, AlertKind::Standalone});
    return false;
  }
  std::FILE* in = open_host(template_path, "r");
  if (!in) {
    alerts.push_back({template_path.shown, AlertKind::FileError});
    return false;
  }
  StreamErrors errors = copy_stream(in, out.stream());
  std::fclose(in);
  if (!errors.read_error && !errors.write_error && !out.commit()) errors.write_error = true;
  read_write_alerts(errors, template_path, path, alerts);
  return !errors.read_error && !errors.write_error;
}

SupportValues support_values(SupportPass pass, ScriptKind kind, std::string_view site_name,
                             std::string_view url_dir) {
  switch (pass) {
    case SupportPass::Snippets:
      return {html_escape(site_name),
              html_escape(append_url_slash(url_dir) + std::string(file_name(kind)) + ".cgi")};
    case SupportPass::Readme:
      return {html_escape(site_name), html_escape(append_url_slash(url_dir))};
    case SupportPass::Eula:
      break;
  }
  return {std::string(site_name), std::string(url_dir)};
}

std::string support_template_path(std::string_view templates_root, SupportPass pass, ScriptKind kind) {
  static constexpr const char* kEnds[] = {".scriptlets.pqtmplt", ".readme.pqtmplt", ".eula.pqtmplt"};
  std::string path(templates_root);
  path += '/';
  path += file_name(kind);
  path += '/';
  path += file_name(kind);
  path += kEnds[static_cast<int>(pass)];
  return path;
}

std::string support_output_path(std::string_view output_dir, SupportPass pass, ScriptKind kind) {
  static constexpr const char* kEnds[] = {".scriptlets.html", ".readme.html", ".eula"};
  std::string path(output_dir);
  path += file_name(kind);
  path += kEnds[static_cast<int>(pass)];
  return path;
}

std::string script_template_path(std::string_view templates_root, ScriptKind kind) {
  std::string path(templates_root);
  path += '/';
  path += file_name(kind);
  path += '/';
  path += file_name(kind);
  path += ".cgi.pqtmplt";
  return path;
}

std::string fill_piece(std::string_view piece, const SupportValues& values) {
  static constexpr std::string_view kSite = "$SITENAME$";
  static constexpr std::string_view kUrl = "$SCRIPTURL$";
  std::string out;
  out.reserve(piece.size());
  std::size_t i = 0;
  while (i < piece.size()) {
    const std::string_view rest = piece.substr(i);
    if (rest.starts_with(kSite)) {
      out += values.site_name;
      i += kSite.size();
    } else if (rest.starts_with(kUrl)) {
      out += values.script_url;
      i += kUrl.size();
    } else {
      out.push_back(piece[i]);
      ++i;
    }
  }
  return out;
}

StreamErrors fill_support_stream(std::FILE* in, std::FILE* out, const SupportValues& values) {
  StreamErrors errors;
  std::string piece;
  for (;;) {
    piece.clear();
    int c = 0;
    while (piece.size() < kPieceBytes && (c = std::getc(in)) != EOF) {
      piece.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    if (std::ferror(in)) {
      errors.read_error = true;
      break;
    }
    if (piece.empty()) break;
    const std::string filled = fill_piece(piece, values);
    if (std::fwrite(filled.data(), 1, filled.size(), out) < filled.size()) break;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) errors.write_error = true;
  return errors;
}

bool write_support_from(const FilePath& template_path, const FilePath& output_path,
                        const SupportValues& values, FileAlerts& alerts) {
  std::FILE* in = open_host(template_path, "r");
  if (!in) {
    alerts.push_back({template_path.shown, AlertKind::FileError});
    return false;
  }
  FileReplacement out(output_path.host);
  if (!out.opened()) {
    std::fclose(in);
    alerts.push_back({output_path.shown, AlertKind::FileError});
    return false;
  }
  StreamErrors errors = fill_support_stream(in, out.stream(), values);
  std::fclose(in);
  if (!errors.read_error && !errors.write_error && !out.commit()) errors.write_error = true;
  read_write_alerts(errors, template_path, output_path, alerts);
  return !errors.read_error && !errors.write_error;
}

}  // namespace pq

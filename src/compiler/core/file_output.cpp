#include "compiler/core/file_output.hpp"

#include "app/core/desktop_target.hpp"
#include "common/core/perl_text.hpp"

namespace pq {

namespace {

constexpr std::size_t kCopyChunk = 100;
constexpr std::size_t kPieceBytes = 199;

std::FILE* open_host(const FilePath& path, const char* how) { return std::fopen(path.host.c_str(), how); }

void read_write_alerts(bool read_error, const FilePath& source, bool write_error, const FilePath& target,
                       FileAlerts& alerts) {
  if (read_error) {
    alerts.push_back(
        {"Error while reading file:\n" + source.shown + "\nPlease recompile.", AlertKind::Standalone});
  }
  if (write_error) {
    alerts.push_back(
        {"Error while writing file:\n" + target.shown + "\nPlease recompile.", AlertKind::Standalone});
  }
}

}  // namespace

FilePath from_directory_form(std::string_view path) { return {std::string(path), to_host_path(path)}; }

FilePath host_file(std::string_view path) { return {std::string(path), std::string(path)}; }

bool write_buffer_to(const FilePath& path, std::string_view buffer, FileAlerts& alerts) {
  std::FILE* out = open_host(path, "w");
  if (!out) {
    alerts.push_back({path.shown, AlertKind::FileError});
    return false;
  }
  const std::size_t written = std::fwrite(buffer.data(), 1, buffer.size(), out);
  // The bytes only reach the file when the stream is flushed: a full disk
  // shows up at the close.
  const bool closed = std::fclose(out) == 0;
  if (written < buffer.size() || !closed) {
    alerts.push_back({"Bytes written discrepency!\nPlease retry.", AlertKind::Standalone});
  }
  return true;
}

void copy_file_into(const FilePath& source, const FilePath& target, bool append, FileAlerts& alerts) {
  std::FILE* in = open_host(source, "r");
  if (!in) {
    alerts.push_back({source.shown, AlertKind::FileError});
    return;
  }
  std::FILE* out = open_host(target, append ? "a" : "w");
  if (!out) {
    std::fclose(in);
    alerts.push_back({target.shown, AlertKind::FileError});
    return;
  }
  char chunk[kCopyChunk];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, in);
    if (got == 0) break;
    if (std::fwrite(chunk, 1, got, out) < got) break;
  }
  const bool flushed = std::fflush(out) == 0;
  read_write_alerts(std::ferror(in) != 0, source, std::ferror(out) != 0 || !flushed, target, alerts);
  std::fclose(in);
  std::fclose(out);
}

void write_script_file(const FilePath& path, std::string_view header, const FilePath& template_path,
                       FileAlerts& alerts) {
  if (!write_buffer_to(path, header, alerts)) return;
  copy_file_into(template_path, path, true, alerts);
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

void write_support_from(const FilePath& template_path, const FilePath& output_path,
                        const SupportValues& values, FileAlerts& alerts) {
  std::FILE* in = open_host(template_path, "r");
  if (!in) {
    alerts.push_back({template_path.shown, AlertKind::FileError});
    return;
  }
  std::FILE* out = open_host(output_path, "w");
  if (!out) {
    std::fclose(in);
    alerts.push_back({output_path.shown, AlertKind::FileError});
    return;
  }
  const StreamErrors errors = fill_support_stream(in, out, values);
  read_write_alerts(errors.read_error, template_path, errors.write_error, output_path, alerts);
  std::fclose(in);
  std::fclose(out);
}

}  // namespace pq

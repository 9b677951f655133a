// SPDX-License-Identifier: MIT
#include "common/core/perl_text.hpp"

namespace pq {

std::string perl_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\\' || c == '@' || c == '$' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string append_url_slash(std::string_view text) {
  std::string out(text);
  if (out.empty() || out.back() != '/') out.push_back('/');
  return out;
}

std::string normalise_output_dir(std::string_view text) {
  std::string out(text);
  if (out.empty() || (out.back() != '/' && out.back() != '\\')) out.push_back('\\');
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool is_root_directory(std::string_view directory_form) {
  return directory_form.find_first_not_of("\\/") == std::string_view::npos;
}

}  // namespace pq

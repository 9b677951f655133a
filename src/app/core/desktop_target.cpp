// SPDX-License-Identifier: MIT
#include "app/core/desktop_target.hpp"

#include <cctype>

namespace pq {

bool is_uri(std::string_view target) {
  std::size_t i = 0;
  if (target.empty() || !std::isalpha(static_cast<unsigned char>(target[0]))) return false;
  while (i < target.size()) {
    const unsigned char c = static_cast<unsigned char>(target[i]);
    if (std::isalnum(c) || c == '+' || c == '-' || c == '.') {
      ++i;
      continue;
    }
    break;
  }
  return target.substr(i, 3) == "://";
}

std::string to_host_path(std::string_view directory_form) {
  std::string path(directory_form);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string desktop_target_uri(std::string_view target, std::string_view working_dir) {
  if (is_uri(target)) return std::string(target);
  std::string path = to_host_path(target);
  if (path.empty() || path[0] != '/') {
    std::string base(working_dir);
    if (base.empty() || base.back() != '/') base.push_back('/');
    path = base + path;
  }
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(hex[c >> 4]);
      uri.push_back(hex[c & 15]);
    }
  }
  return uri;
}

}  // namespace pq

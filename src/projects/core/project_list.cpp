// SPDX-License-Identifier: MIT
#include "projects/core/project_list.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "projects/core/project_text.hpp"

namespace pq {

namespace {

// Lower case for ASCII letters and for the Latin-1 capitals as UTF-8
// writes them (C3 80 to C3 9E, but for the multiplication sign C3 97).
std::string fold_case(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 32);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::vector<ListedProject> order_projects(const std::vector<std::string>& file_names) {
  struct Keyed {
    std::string key;
    ListedProject project;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(file_names.size());
  for (const std::string& name : file_names) {
    ListedProject project{name, project_bytes_to_utf8(name)};
    keyed.push_back({fold_case(project.shown), std::move(project)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.project.file_name < b.project.file_name;
  });
  std::vector<ListedProject> out;
  out.reserve(keyed.size());
  for (Keyed& k : keyed) out.push_back(std::move(k.project));
  return out;
}

std::optional<std::vector<ListedProject>> list_project_folder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  return order_projects(names);
}

std::string project_file_name(const std::vector<ListedProject>& listed, std::string_view entry_text) {
  // A UTF-8 name and a Latin-1 one can look alike; the one spelt as shown
  // comes first.
  for (const ListedProject& project : listed) {
    if (project.file_name == entry_text) return project.file_name;
  }
  for (const ListedProject& project : listed) {
    if (project.shown == entry_text) return project.file_name;
  }
  return std::string(entry_text);
}

}  // namespace pq

// SPDX-License-Identifier: MIT
// The entries of proj/ as the Load dialog offers them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

struct ListedProject {
  std::string file_name;  // the entry's own bytes: what is opened and deleted
  std::string shown;      // UTF-8 as it is, any other name read as Latin-1
};

// Shown names for `file_names`, sorted by shown name with letter case
// ignored (ASCII and Latin-1 letters), ties in byte order.
std::vector<ListedProject> order_projects(const std::vector<std::string>& file_names);

// The regular files of `folder` (symbolic links to one included), through
// order_projects. Folders, pipes, sockets and devices are left out, so that
// nothing listed can block a load. Nothing when the folder cannot be read.
std::optional<std::vector<ListedProject>> list_project_folder(const std::string& folder);

// The file behind a name the Load dialog's entry holds: the listed entry
// whose shown name it is, otherwise the text itself as typed.
std::string project_file_name(const std::vector<ListedProject>& listed, std::string_view entry_text);

}  // namespace pq

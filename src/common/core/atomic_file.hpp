// Replacing a file so that a failed write never costs its old contents: the
// new bytes go to a temporary file beside the target, which is renamed over
// the target only once every byte is written and flushed to the disk.
#pragma once

#include <string>
#include <string_view>

namespace pq {

enum class WriteOutcome {
  Ok,
  // The target cannot be written: its directory is missing or closed to
  // us, or the target exists and cannot be opened for writing (read-only,
  // a directory). Nothing was touched.
  OpenFailed,
  // Not every byte reached the disk (full disk, I/O error). The target
  // keeps its old contents; the temporary file is gone.
  ShortWrite,
};

WriteOutcome write_file_atomically(const std::string& path, std::string_view bytes);

struct CopyOutcome {
  bool source_open_failed = false;
  bool target_open_failed = false;
  bool read_error = false;
  bool write_error = false;
  bool ok() const { return !source_open_failed && !target_open_failed && !read_error && !write_error; }
};

// Copies `source` over `target` in pieces of 100 bytes. On any failure the
// target keeps its old contents.
CopyOutcome copy_file_atomically(const std::string& source, const std::string& target);

}  // namespace pq

// SPDX-License-Identifier: MIT
// Replacing a file so that a failed write never costs its old contents: the
// new bytes go to a temporary file beside the target, which is renamed over
// the target only once every byte is written and flushed to the disk.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace pq {

// A file being written in place of `target`. Nothing is visible under the
// target's name until commit() succeeds; if it is never called, or fails,
// the temporary file is removed and the target keeps what it held.
class FileReplacement {
 public:
  explicit FileReplacement(std::string target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False when the target cannot be replaced: its folder is missing or
  // closed to us, or the target exists and is read-only or not a regular
  // file (a folder, a device, a pipe).
  bool opened() const { return stream_ != nullptr; }
  std::FILE* stream() { return stream_; }
  // Writes every byte; false on a short write (full disk, I/O error).
  bool write(std::string_view bytes);
  // Flushes to the disk, gives the file the target's permissions (or those
  // a new file would get) and renames it over the target.
  bool commit();

 private:
  std::string target_;
  std::string temp_path_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

enum class WriteOutcome {
  Ok,
  // The target cannot be written (see FileReplacement::opened). Nothing was
  // touched.
  OpenFailed,
  // Not every byte reached the disk (full disk, I/O error). The target
  // keeps its old contents; the temporary file is gone.
  ShortWrite,
};

WriteOutcome write_file_atomically(const std::string& path, std::string_view bytes);

struct StreamErrors {
  bool read_error = false;
  bool write_error = false;
};

// The one loop through which files are read: pieces of up to 100 bytes
// handed to `sink` until the end of `in`, a read error, or `sink` returning
// false (a write that fell short).
StreamErrors read_pieces(std::FILE* in, const std::function<bool(std::string_view piece)>& sink);

// Copies the rest of `in` onto `out` through read_pieces.
StreamErrors copy_stream(std::FILE* in, std::FILE* out);

// Opens a file for reading only when it is a regular file, so that a pipe
// or a device given in its place can never block or flood the program.
// nullptr otherwise, as when it cannot be opened.
std::FILE* open_regular_file(const std::string& path);

struct CopyOutcome {
  bool source_open_failed = false;
  bool target_open_failed = false;
  bool read_error = false;
  bool write_error = false;
  bool ok() const { return !source_open_failed && !target_open_failed && !read_error && !write_error; }
};

// Copies `source` over `target`. On any failure the target keeps its old
// contents.
CopyOutcome copy_file_atomically(const std::string& source, const std::string& target);

}  // namespace pq

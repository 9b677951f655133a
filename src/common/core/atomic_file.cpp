// SPDX-License-Identifier: MIT
#include "common/core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace pq {

namespace {

constexpr std::size_t kPieceBytes = 100;

// The old writer opened the target for writing and failed there when it
// was read-only; keep that answer. Anything but a regular file is refused
// too: renaming over a device or a folder's entry is never what was meant.
bool target_replaceable(const std::string& target) {
  if (target.empty()) return false;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {
  if (!target_replaceable(target_)) return;
  // Beside the target, so that the final rename never crosses a file system.
  const auto slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  temp_path_ = dir + "." + base + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp_path_.data());
  if (fd < 0) {
    temp_path_.clear();
    return;
  }
  stream_ = ::fdopen(fd, "w");
  if (!stream_) {
    ::close(fd);
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

FileReplacement::~FileReplacement() {
  if (stream_) std::fclose(stream_);
  if (!temp_path_.empty() && !committed_) ::unlink(temp_path_.c_str());
}

bool FileReplacement::write(std::string_view bytes) {
  if (!stream_) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
}

bool FileReplacement::commit() {
  if (!stream_ || committed_) return false;
  struct stat old_stat {};
  mode_t mode;
  if (::stat(target_.c_str(), &old_stat) == 0) {
    mode = old_stat.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const int fd = ::fileno(stream_);
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  std::FILE* stream = stream_;
  stream_ = nullptr;
  ok = std::fclose(stream) == 0 && ok;
  if (!ok || ::rename(temp_path_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

WriteOutcome write_file_atomically(const std::string& path, std::string_view bytes) {
  FileReplacement file(path);
  if (!file.opened()) return WriteOutcome::OpenFailed;
  if (!file.write(bytes) || !file.commit()) return WriteOutcome::ShortWrite;
  return WriteOutcome::Ok;
}

StreamErrors read_pieces(std::FILE* in, const std::function<bool(std::string_view piece)>& sink) {
  StreamErrors errors;
  char piece[kPieceBytes];
  for (;;) {
    const std::size_t got = std::fread(piece, 1, sizeof piece, in);
    if (got == 0) break;
    if (!sink(std::string_view(piece, got))) {
      errors.write_error = true;
      break;
    }
  }
  errors.read_error = std::ferror(in) != 0;
  return errors;
}

StreamErrors copy_stream(std::FILE* in, std::FILE* out) {
  StreamErrors errors = read_pieces(in, [out](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  });
  if (std::fflush(out) != 0 || std::ferror(out)) errors.write_error = true;
  return errors;
}

std::FILE* open_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Regular files ignore O_NONBLOCK; drop it all the same.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "r");
  if (!file) ::close(fd);
  return file;
}

CopyOutcome copy_file_atomically(const std::string& source, const std::string& target) {
  CopyOutcome outcome;
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) {
    outcome.source_open_failed = true;
    return outcome;
  }
  FileReplacement out(target);
  if (!out.opened()) {
    std::fclose(in);
    outcome.target_open_failed = true;
    return outcome;
  }
  const StreamErrors errors = copy_stream(in, out.stream());
  std::fclose(in);
  outcome.read_error = errors.read_error;
  outcome.write_error = errors.write_error;
  if (outcome.read_error || outcome.write_error) return outcome;
  if (!out.commit()) outcome.write_error = true;
  return outcome;
}

}  // namespace pq

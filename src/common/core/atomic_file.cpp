#include "common/core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace pq {

namespace {

// A temporary file in the target's own directory, so that the final rename
// never crosses a file system.
class TempFile {
 public:
  explicit TempFile(const std::string& target) {
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    path_ = dir + "." + base + ".tmp-XXXXXX";
    fd_ = ::mkstemp(path_.data());
    created_ = fd_ >= 0;
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !committed_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool opened() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool write_all(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Flushes, gives the file the permissions the target has (or a new file
  // would get) and renames it over the target.
  bool commit(const std::string& target) {
    struct stat old_stat {};
    mode_t mode;
    if (::stat(target.c_str(), &old_stat) == 0) {
      mode = old_stat.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) return false;
    if (::fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    committed_ = true;
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
};

// The old writer opened the target for writing and failed there when it
// was read-only or not a regular file; keep that answer.
bool target_writable(const std::string& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno == ENOENT;
}

}  // namespace

WriteOutcome write_file_atomically(const std::string& path, std::string_view bytes) {
  if (path.empty() || !target_writable(path)) return WriteOutcome::OpenFailed;
  TempFile temp(path);
  if (!temp.opened()) return WriteOutcome::OpenFailed;
  if (!temp.write_all(bytes.data(), bytes.size())) return WriteOutcome::ShortWrite;
  if (!temp.commit(path)) return WriteOutcome::ShortWrite;
  return WriteOutcome::Ok;
}

CopyOutcome copy_file_atomically(const std::string& source, const std::string& target) {
  CopyOutcome outcome;
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) {
    outcome.source_open_failed = true;
    return outcome;
  }
  if (target.empty() || !target_writable(target)) {
    std::fclose(in);
    outcome.target_open_failed = true;
    return outcome;
  }
  TempFile temp(target);
  if (!temp.opened()) {
    std::fclose(in);
    outcome.target_open_failed = true;
    return outcome;
  }
  char piece[100];
  for (;;) {
    const std::size_t got = std::fread(piece, 1, sizeof piece, in);
    if (got == 0) break;
    if (!temp.write_all(piece, got)) {
      outcome.write_error = true;
      break;
    }
  }
  outcome.read_error = std::ferror(in) != 0;
  std::fclose(in);
  if (outcome.read_error || outcome.write_error) return outcome;
  if (!temp.commit(target)) outcome.write_error = true;
  return outcome;
}

}  // namespace pq

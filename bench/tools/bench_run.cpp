// SPDX-License-Identifier: MIT
// Runs one command and measures it from outside, for the benchmarks:
//
//   pq-bench-run [--first-draw MODULE] [--in DIR] -- PROGRAM ARGS...
//       prints "wall_ms=W rss_kb=R status=S" and, with --first-draw (the
//       GTK module that marks the first draw, passed through GTK_MODULES),
//       "draw_ms=D width=X height=Y": D counts from just before the exec.
//   pq-bench-run --evict PATH...
//       drops the page cache of every regular file under each PATH (files
//       whose pages are clean), for cold-cache figures without root.
//
// The command is started with its argument vector (no shell); the child's
// peak resident memory comes from wait4.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int usage() {
  std::fprintf(stderr,
               "usage: pq-bench-run [--first-draw MODULE] [--in DIR] -- PROGRAM ARGS...\n"
               "       pq-bench-run --evict PATH...\n");
  return 2;
}

void evict_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

int evict(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    std::error_code error;
    const std::filesystem::path root(argv[i]);
    if (std::filesystem::is_regular_file(root, error)) {
      evict_file(root);
      continue;
    }
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file(error)) evict_file(it->path());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--evict") == 0) return evict(argc, argv, 2);

  const char* module = nullptr;
  const char* dir = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "--first-draw") == 0) {
      module = argv[++i];
    } else if (std::strcmp(argv[i], "--in") == 0) {
      dir = argv[++i];
    } else {
      return usage();
    }
  }
  if (i >= argc) return usage();

  int pipe_fds[2] = {-1, -1};
  if (module && ::pipe(pipe_fds) != 0) {
    std::perror("pipe");
    return 2;
  }
  const long long start = now_ns();
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    if (dir && ::chdir(dir) != 0) _exit(126);
    if (module) {
      ::close(pipe_fds[0]);
      ::setenv("GTK_MODULES", module, 1);
      ::setenv("PQ_FIRST_DRAW_FD", std::to_string(pipe_fds[1]).c_str(), 1);
    }
    ::execv(argv[i], argv + i);
    _exit(127);
  }
  std::string drawn;
  if (module) {
    ::close(pipe_fds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) drawn.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
  }
  int status = 0;
  rusage usage_of_child{};
  if (::wait4(pid, &status, 0, &usage_of_child) != pid) {
    std::perror("wait4");
    return 2;
  }
  const long long end = now_ns();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("wall_ms=%.3f rss_kb=%ld status=%d", (end - start) / 1e6, usage_of_child.ru_maxrss, code);
  long long drawn_at = 0;
  int width = 0;
  int height = 0;
  if (module && std::sscanf(drawn.c_str(), "%lld %d %d", &drawn_at, &width, &height) == 3) {
    std::printf(" draw_ms=%.3f width=%d height=%d", (drawn_at - start) / 1e6, width, height);
  }
  std::printf("\n");
  return 0;
}

// Times the compile of every kind that has a script template, in one
// process through the same core functions as the program's Compile
// Project, against copies of the very bytes it wrote made the way any
// careful writer makes them: each to a temporary file beside its target,
// written whole, synced to disk and renamed over the target.
//
//   pq-bench-compile PROJECT TEMPLATES WORKDIR ROUNDS
//
// Each round compiles into WORKDIR/compiled and copies those files into
// WORKDIR/copied (read whole, written, fsync'd, renamed), the order
// alternating, and
// prints "kinds=K files=F bytes=B compile_ms=C copy_ms=P" with the medians.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/script_kind.hpp"
#include "common/core/catalogue.hpp"
#include "compiler/core/kind_files.hpp"
#include "projects/core/project_values.hpp"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: pq-bench-compile PROJECT TEMPLATES WORKDIR ROUNDS\n");
    return 2;
  }
  const std::string templates = argv[2];
  const fs::path work = argv[3];
  const int rounds = std::max(1, std::atoi(argv[4]));

  pq::MapSettingValues values;
  pq::apply_project_records(pq::parse_project_bytes(read_all(argv[1])), values);

  std::vector<pq::ScriptKind> kinds;
  for (pq::ScriptKind kind : pq::kAllScriptKinds) {
    if (fs::exists(pq::script_template_path(templates, kind))) kinds.push_back(kind);
  }

  const fs::path compiled = work / "compiled";
  const fs::path copied = work / "copied";
  const auto compile_all = [&] {
    for (pq::ScriptKind kind : kinds) {
      pq::FileAlerts alerts;
      const auto dir = (compiled / std::string(pq::file_name(kind))).string() + "/";
      fs::create_directories(dir);
      const pq::KindFilesResult result =
          pq::write_kind_files(kind, values, templates, dir, pq::CommitPolicy::EachFile, alerts);
      if (!result.written) {
        for (const auto& alert : alerts) std::fprintf(stderr, "compile: %s\n", alert.text.c_str());
        std::exit(1);
      }
    }
  };
  compile_all();

  std::vector<fs::path> files;
  std::size_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(compiled)) {
    if (entry.is_regular_file()) {
      files.push_back(fs::relative(entry.path(), compiled));
      bytes += entry.file_size();
    }
  }
  const auto copy_all = [&] {
    for (const auto& file : files) {
      const fs::path target = copied / file;
      fs::create_directories(target.parent_path());
      const std::string data = read_all(compiled / file);
      const std::string temp = (target.parent_path() / ("." + target.filename().string() + ".copy")).string();
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      bool ok = fd >= 0 && ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
      ok = fd >= 0 && ::fsync(fd) == 0 && ok;
      ok = fd >= 0 && ::close(fd) == 0 && ok;
      if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "copy: cannot write %s\n", target.c_str());
        std::exit(1);
      }
    }
  };
  copy_all();

  std::vector<double> compile_ms, copy_ms;
  for (int round = 0; round < rounds; ++round) {
    for (int step = 0; step < 2; ++step) {
      const bool compile_now = (round + step) % 2 == 0;
      const auto start = Clock::now();
      if (compile_now) {
        compile_all();
        compile_ms.push_back(ms_since(start));
      } else {
        copy_all();
        copy_ms.push_back(ms_since(start));
      }
    }
  }
  std::printf("kinds=%zu files=%zu bytes=%zu compile_ms=%.3f copy_ms=%.3f\n", kinds.size(), files.size(),
              bytes, median(compile_ms), median(copy_ms));
  return 0;
}

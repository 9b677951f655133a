// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/core/atomic_file.hpp"

namespace fs = std::filesystem;

namespace pq {
namespace {

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pq-atomic-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (mounted_) umount(full_.c_str());
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string at(const std::string& rel) const { return (dir_ / rel).string(); }

  static void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A 64 KiB file system under the test folder, so that a big write runs
  // out of space. Returns false where mounting is not permitted.
  bool mount_small_disk() {
    full_ = dir_ / "full";
    fs::create_directory(full_);
    if (mount("tmpfs", full_.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    mounted_ = true;
    return true;
  }

  fs::path dir_;
  fs::path full_;
  bool mounted_ = false;
};

TEST_F(AtomicFile, WritesExactBytesAndLeavesNothingBehind) {
  const std::string bytes = std::string("0|=|11|=||\n|K|=|v|=|0") + std::string(1, '\0') + "\r\n";
  EXPECT_EQ(write_file_atomically(at("new"), bytes), WriteOutcome::Ok);
  EXPECT_EQ(get(at("new")), bytes);

  put(at("old"), "a much longer old text than the new one");
  chmod(at("old").c_str(), 0640);
  EXPECT_EQ(write_file_atomically(at("old"), "short"), WriteOutcome::Ok);
  EXPECT_EQ(get(at("old")), "short");
  struct stat st {};
  ASSERT_EQ(stat(at("old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  EXPECT_EQ(write_file_atomically(at("empty"), ""), WriteOutcome::Ok);
  EXPECT_TRUE(fs::exists(at("empty")));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"empty", "new", "old"}));
}

TEST_F(AtomicFile, TargetsThatCannotBeWrittenAreLeftAlone) {
  EXPECT_EQ(write_file_atomically(at("missing/file"), "x"), WriteOutcome::OpenFailed);
  EXPECT_FALSE(fs::exists(at("missing")));

  fs::create_directory(at("adir"));
  put(at("adir/inside"), "kept");
  EXPECT_EQ(write_file_atomically(at("adir"), "x"), WriteOutcome::OpenFailed);
  EXPECT_EQ(get(at("adir/inside")), "kept");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"adir"});
}

TEST_F(AtomicFile, AFullDiskKeepsTheOldFileWhole) {
  if (!mount_small_disk())
    GTEST_SKIP() << "mounting a small tmpfs is not permitted here: " << std::strerror(errno);
  const std::string target = (full_ / "project").string();
  put(target, "the old project");
  EXPECT_EQ(write_file_atomically(target, std::string(200000, 'x')), WriteOutcome::ShortWrite);
  EXPECT_EQ(get(target), "the old project");
  EXPECT_EQ(names_in(full_), std::vector<std::string>{"project"});

  put(at("big.bak"), std::string(200000, 'y'));
  const CopyOutcome copy = copy_file_atomically(at("big.bak"), target);
  EXPECT_TRUE(copy.write_error);
  EXPECT_FALSE(copy.read_error || copy.source_open_failed || copy.target_open_failed);
  EXPECT_EQ(get(target), "the old project");
  EXPECT_EQ(names_in(full_), std::vector<std::string>{"project"});
}

TEST_F(AtomicFile, CopyIsByteForByteAndFailsSafely) {
  std::string source_bytes;
  for (int i = 0; i < 1234; ++i) source_bytes += static_cast<char>(i % 256);
  put(at("defaults.pqref.bak"), source_bytes);
  put(at("defaults.pqref"), "old defaults");
  EXPECT_TRUE(copy_file_atomically(at("defaults.pqref.bak"), at("defaults.pqref")).ok());
  EXPECT_EQ(get(at("defaults.pqref")), source_bytes);

  put(at("defaults.pqref"), "old defaults");
  const CopyOutcome no_source = copy_file_atomically(at("nothing.bak"), at("defaults.pqref"));
  EXPECT_TRUE(no_source.source_open_failed);
  EXPECT_FALSE(no_source.target_open_failed);
  EXPECT_EQ(get(at("defaults.pqref")), "old defaults");

  const CopyOutcome no_target_dir = copy_file_atomically(at("defaults.pqref.bak"), at("gone/defaults.pqref"));
  EXPECT_TRUE(no_target_dir.target_open_failed);
  EXPECT_FALSE(no_target_dir.source_open_failed);

  // A folder opens for reading but cannot be read: a read error.
  fs::create_directory(at("folder.bak"));
  const CopyOutcome unreadable = copy_file_atomically(at("folder.bak"), at("defaults.pqref"));
  EXPECT_TRUE(unreadable.read_error);
  EXPECT_FALSE(unreadable.write_error);
  EXPECT_EQ(get(at("defaults.pqref")), "old defaults");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"defaults.pqref", "defaults.pqref.bak", "folder.bak"}));
}

}  // namespace
}  // namespace pq

#include "host/own_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "pc/testing/temp_dir.h"

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// What the rule makes is 0700 whatever the umask, also one that takes the
// owner's own bits; and it is then the rule's to use.
TEST(OwnDirectory, WhatItMakesIsModeSevenHundredUnderAnyUmask) {
  pc::testing::TempDir temp("own");
  for (mode_t mask : {0000, 0002, 0022, 0077, 0277, 0777}) {
    SCOPED_TRACE(mask);
    const std::string name = "made-" + std::to_string(mask);
    const mode_t old = umask(mask);
    std::string reason;
    const int top = open(temp.Path.c_str(), O_RDONLY | O_DIRECTORY);
    const int fd = host::OpenOwnDirectory(top, name, name, false, reason);
    umask(old);
    EXPECT_GE(fd, 0) << reason;
    EXPECT_EQ(ModeOf(temp.Path / name), 0700u);
    close(fd);
    close(top);
  }
}

TEST(OwnDirectory, AnExistingOneIsJudgedWithoutBeingMade) {
  pc::testing::TempDir temp("own");
  const int top = open(temp.Path.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(host::ExistingDirectoryRefusal(top, "missing", "missing"), "");
  EXPECT_FALSE(std::filesystem::exists(temp.Path / "missing"));
  mkdir((temp.Path / "shared").c_str(), 0700);
  chmod((temp.Path / "shared").c_str(), 0750);
  EXPECT_EQ(host::ExistingDirectoryRefusal(top, "shared", "shared"), "");
  chmod((temp.Path / "shared").c_str(), 0770);
  EXPECT_EQ(host::ExistingDirectoryRefusal(top, "shared", "shared"),
            "shared may be written by other users: refusing to use it");
  ASSERT_EQ(symlink("shared", (temp.Path / "link").c_str()), 0);
  EXPECT_EQ(host::ExistingDirectoryRefusal(top, "link", "link"),
            "link is not a real directory (a link or another file)");
  close(top);
}

}  // namespace

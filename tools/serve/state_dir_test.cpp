/*
 * Checks, on real directories under a temporary one, that a drop file replaces whatever holds its
 * name and that unsuitable directories are refused. Each test first lets WriteDropFile build the
 * tree, then spoils one part of it with a link, a mode or an owner and tries again. The refusals
 * are compared word for word, so a changed message in the directory check fails here.
 */
#include "tools/serve/state_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pc/testing/temp_dir.h"

namespace serve {
namespace {

// Members are initialised in order: Dir needs Temp, and Nodes needs Dir. Nodes is not created
// here, so the first WriteDropFile has to make it.
struct StateDir : ::testing::Test {
  pc::testing::TempDir Temp{"state"};
  std::string Dir = Temp.Path.string();
  std::string Nodes = Dir + "/nodes";
  static std::string Read(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
  }
};

TEST_F(StateDir, TheDropFileIsMadeAnewAndNeverWrittenThroughALink) {
  std::string reason;
  ASSERT_TRUE(WriteDropFile(Nodes, 1, "first\r\n", reason)) << reason;
  EXPECT_EQ(Read(DropFilePath(Nodes, 1)), "first\r\n");
  std::ofstream(Dir + "/victim") << "keep";
  std::filesystem::remove(DropFilePath(Nodes, 1));
  std::filesystem::create_symlink(Dir + "/victim", DropFilePath(Nodes, 1));
  ASSERT_TRUE(WriteDropFile(Nodes, 1, "second\r\n", reason)) << reason;
  EXPECT_EQ(Read(Dir + "/victim"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(DropFilePath(Nodes, 1)));
  EXPECT_EQ(Read(DropFilePath(Nodes, 1)), "second\r\n");
  EXPECT_EQ(std::filesystem::status(DropFilePath(Nodes, 1)).permissions(), std::filesystem::perms::owner_read |
                                                                             std::filesystem::perms::owner_write);
}

TEST_F(StateDir, DirectoriesOthersCouldPlantLinksInAreRefused) {
  std::string reason;
  ASSERT_TRUE(WriteDropFile(Nodes, 1, "x", reason)) << reason;
  std::filesystem::create_directory(Dir + "/elsewhere");
  // The target is an ordinary directory of the same user, so being reached through a link is the
  // one thing wrong with it.
  std::filesystem::create_directory_symlink(Dir + "/elsewhere", Nodes + "/serve2");
  EXPECT_FALSE(WriteDropFile(Nodes, 2, "x", reason));
  EXPECT_EQ(reason, Nodes + "/serve2 is not a real directory (a link or another file)");
  EXPECT_TRUE(std::filesystem::is_empty(Dir + "/elsewhere"));
  // 0770 adds write permission for the group; 0757 below adds it for others instead, so both bits
  // are covered.
  chmod((Nodes + "/serve1").c_str(), 0770);
  EXPECT_FALSE(WriteDropFile(Nodes, 1, "x", reason));
  EXPECT_EQ(reason, Nodes + "/serve1 may be written by other users: refusing to use it");
  chmod(Nodes.c_str(), 0757);
  EXPECT_LT(OpenNodeDirectory(Nodes, reason), 0);
  EXPECT_EQ(reason, Nodes + " may be written by other users: refusing to use it");
  // The good mode is put back so that the owner alone can cause the last refusal.
  chmod(Nodes.c_str(), 0700);
  if (geteuid() != 0) GTEST_SKIP() << "giving a directory to another user needs root";
  ASSERT_EQ(chown(Nodes.c_str(), 65534, 65534), 0);
  EXPECT_LT(OpenNodeDirectory(Nodes, reason), 0);
  EXPECT_EQ(reason, Nodes + " belongs to another user (uid 65534)");
}

}  // namespace
}  // namespace serve

#include "host/line_pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/line_testing.h"
#include "pc/testing/temp_dir.h"

namespace host {
namespace {

using namespace testing;  // the line test helpers (host::testing)

struct PtyLine : ::testing::Test {
  pc::testing::TempDir Temp{"pty"};
  std::string Dir = Temp.Path.string();
  std::string Link = Dir + "/node1";
  bool Carrier(pc::Line line) { return line.Ops->ModemInputs(line.State) & pc::LineDcd; }
};

// The terminal program attaching to the link is the caller coming; its
// leaving is the hang-up, and another may attach after it.
TEST_F(PtyLine, CarrierFollowsTheTerminalProgram) {
  pc::Line line;
  std::string reason;
  ASSERT_TRUE(OpenPtyLine(Link, line, reason)) << reason;
  char target[PATH_MAX] = {};
  ASSERT_GT(readlink(Link.c_str(), target, sizeof target - 1), 0);
  EXPECT_TRUE(std::string(target).starts_with("/dev/pts/")) << target;
  EXPECT_EQ(line.Ops->ModemInputs(line.State), pc::LineCts | pc::LineDsr);
  EXPECT_EQ(WriteToLine(line, "nobody"), 6u);  // goes nowhere
  // The master reports a hang-up all the while; it is watched only with a
  // terminal program there.
  EXPECT_LT(line.Ops->ReadFd(line.State), 0);

  for (int attach = 0; attach < 2; ++attach) {
    int terminal = open(Link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(line.Ops->ModemInputs(line.State), pc::LineCts | pc::LineDsr | pc::LineDcd);
    EXPECT_GE(line.Ops->ReadFd(line.State), 0);
    // Raw both ways: the bytes pass as they are and nothing echoes.
    WriteBytes(terminal, "y\r");
    EXPECT_EQ(ReadFromLine(line, 2), "y\r");
    EXPECT_EQ(WriteToLine(line, "ok\n"), 3u);
    EXPECT_EQ(ReadBytes(terminal, 3), "ok\n");
    close(terminal);
    EXPECT_FALSE(Carrier(line));
    EXPECT_LT(line.Ops->ReadFd(line.State), 0);
    EXPECT_EQ(WriteToLine(line, "gone"), 4u);
  }
  line.Ops->Close(line.State);
  struct stat there;
  EXPECT_NE(lstat(Link.c_str(), &there), 0);  // the link is gone
}

TEST_F(PtyLine, StaleLinkIsReplacedAndOtherFilesRefused) {
  ASSERT_EQ(symlink("/dev/pts/nonesuch", Link.c_str()), 0);
  pc::Line line;
  std::string reason;
  ASSERT_TRUE(OpenPtyLine(Link, line, reason)) << reason;
  int terminal = open(Link.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  close(terminal);
  line.Ops->Close(line.State);

  int file = open(Link.c_str(), O_CREAT | O_WRONLY, 0600);
  close(file);
  EXPECT_FALSE(OpenPtyLine(Link, line, reason));
  EXPECT_EQ(reason, Link + " exists and is not a symbolic link");
  unlink(Link.c_str());
  EXPECT_FALSE(OpenPtyLine(Dir + "/no/such/dir", line, reason));
  EXPECT_EQ(reason, "cannot make the link " + Dir + "/no/such/dir: No such file or directory");
}

// A link that someone else has put in place meanwhile is left alone.
TEST_F(PtyLine, CloseLeavesALinkThatIsNotItsOwn) {
  pc::Line line;
  std::string reason;
  ASSERT_TRUE(OpenPtyLine(Link, line, reason)) << reason;
  unlink(Link.c_str());
  ASSERT_EQ(symlink("/dev/pts/other", Link.c_str()), 0);
  line.Ops->Close(line.State);
  char target[PATH_MAX] = {};
  ASSERT_GT(readlink(Link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/pts/other");
}

}  // namespace
}  // namespace host

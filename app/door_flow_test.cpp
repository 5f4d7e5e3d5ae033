// The whole door in process, driven from the local keyboard.
#include "app/door_main.h"

#include <cstring>

#include "app/message_writer.h"
#include "app/test_bbs.h"
#include "session/drop_files.h"

using pc::testing::ExtendedKey;
using pc::testing::QueueText;

using DoorFlowTest = BbsTest;

TEST_F(DoorFlowTest, AnOrderToOneArtistIsFiledAndQuittingLeavesTheDoorFileAlone) {
  Boot();
  std::string doorFile = ReadFile("SXDOOR.1");
  QueueText("1");      // main menu: enter order
  QueueText("3\r");    // recipient 3
  QueueText("y");      // write the order to Marrow
  QueueText("A castle on a hill\r\r");
  QueueText("\r");     // save (Enter means yes)
  QueueText(" ");      // the pause prompt
  QueueText("2");      // quit
  EXPECT_EQ(pc::testing::RunToEnd(DoorMain), 0);

  std::string headers = ReadFile("MSGS/HEADERS.DAT");
  ASSERT_EQ(headers.size(), 150u);
  MessageHeader header;
  std::memcpy(&header, headers.data(), 150);
  EXPECT_EQ(header.ToName.Text(), "Marrow");
  EXPECT_EQ(header.FromName.Text(), "Demo Caller");
  EXPECT_NE(ReadFile("MSGS/00000001.msg").find("\r\nA castle on a hill\r\n\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("SXDOOR.1"), doorFile);
}

TEST_F(DoorFlowTest, AltXWritesTheDoorFileBackWithTheTimeLeft) {
  Options.TimeLimit = 1000;
  Boot();
  QueueText("C");                    // credits, then the pause prompt
  pc::testing::QueueKey(ExtendedKey(0x2D));  // Alt-X at the pause
  EXPECT_EQ(pc::testing::RunToEnd(DoorMain), 0);
  DoorInfoRecord written;
  std::string bytes = ReadFile("SXDOOR.1");
  ASSERT_EQ(bytes.size(), sizeof written);
  std::memcpy(&written, bytes.data(), sizeof written);
  EXPECT_GE(written.TimeLimit, 998);  // the banner and screens take about a second
  EXPECT_LE(written.TimeLimit, 1000);
}

// What the caller is sent after the first main-menu prompt, in ASCII mode.
static std::string AfterFirstMenu(DemoBbsOptions& options, BbsTest& test, const std::string& keys) {
  QueueText(keys);
  EXPECT_EQ(pc::testing::RunToEnd(DoorMain), 0);
  std::string sent = test_capture(test);
  return sent;
}

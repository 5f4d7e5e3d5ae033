// The whole door in process, driven from the local keyboard.
#include "app/door_main.h"

#include <cstring>

#include "app/message_writer.h"
#include "app/test_bbs.h"
#include "pc/console.h"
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

// The banner is drawn where start-up left the cursor, on the text window's
// first row under the status line or on the screen's first row without it.
TEST_F(DoorFlowTest, TheLoadingBannerShowsOnTheSysopsScreen) {
  for (bool statusLine : {true, false}) {
    SCOPED_TRACE(statusLine);
    Door.StatusLineOn = statusLine;
    Boot();
    pc::testing::RunToEnd(StartDoor);
    const int row = pc::WhereY() + (statusLine ? 2 : 0);
    EXPECT_EQ(pc::testing::ScreenRow(row).substr(0, 32), "Loading Quorla v1.1 ............");
    EXPECT_EQ(pc::testing::ScreenRow(25), std::string(80, ' '));
  }
}

TEST_F(DoorFlowTest, AltXWritesTheDoorFileBackWithTheTimeLeft) {
  Door.TimeLimit = 1000;
  Boot();
  QueueText("C");                    // credits, then the pause prompt
  pc::testing::QueueKey(ExtendedKey(0x2D));  // Alt-X at the pause
  EXPECT_EQ(pc::testing::RunToEnd(DoorMain), 0);
  DoorInfoRecord written;
  std::string bytes = ReadFile("SXDOOR.1");
  ASSERT_EQ(bytes.size(), sizeof written);
  std::memcpy(&written, bytes.data(), sizeof written);
  const int32_t timeLimit = written.TimeLimit;  // a packed field: compared as a copy
  EXPECT_GE(timeLimit, 998);  // the banner and screens take about a second
  EXPECT_LE(timeLimit, 1000);
}

// The menu's keys in ASCII mode, with the capture file as the record of what
// the caller was sent after the first prompt.
TEST_F(DoorFlowTest, MenuKeysAreTakenInEitherCaseAndOthersAreIgnoredWithoutEcho) {
  const std::string prompt = "(1,2,C) Choice:";
  const std::string pause = "(Pause)...Space to Resume: ";
  std::string erasePause;
  for (int i = 0; i < 27; ++i) erasePause += "\b \b";
  struct Case {
    std::string Keys;
    std::string Sent;  // from the first prompt to the next clear screen
  };
  const Case cases[] = {
      {"\r3 {\x82Qb ", "\r\nSmartAss eh??\r\n" + pause + erasePause},
      {"B ", "\r\nSmartAss eh??\r\n" + pause + erasePause},
      {"c\rx ", ""},  // the credits clear the screen first
      {"2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    TearDown();
    SetUp();
    Door.CaptureOn = 1;
    Door.Graphics.Assign("ASC");
    Boot();
    QueueText(c.Keys);
    if (c.Keys != "2") QueueText("2");
    EXPECT_EQ(pc::testing::RunToEnd(DoorMain), 0);
    std::string sent = ReadFile("SXCAP1.CAP");
    size_t at = sent.find(prompt) + prompt.size();
    EXPECT_EQ(sent.substr(at, sent.find("\x1b[2J", at) - at), c.Sent);
    if (c.Keys[0] == 'c') {
      std::string border = "   \xAB" + std::string(74, '-') + "\xBB\r\n";
      EXPECT_NE(sent.find(border + pause + erasePause + "\x1b[2J"), std::string::npos);
    }
    if (c.Keys == "2") {
      EXPECT_EQ(sent.find(prompt, at), std::string::npos);  // no menu after the farewell
    }
  }
}

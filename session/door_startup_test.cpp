/*
 * Runs the door's start-up on a simulated machine and checks the screen, the exit code, the
 * session's globals and the port it leaves. A test changes the records of a BbsTree, writes them
 * to disk, boots with a command line and environment, and then runs StartSession. What the screen
 * or the port tables should hold beforehand is set after Boot and before the run. Refused settings
 * end with code 0 and a message, while failed reads and opens of files end with a runtime error's
 * number.
 */
#include "session/door_startup.h"

#include <gtest/gtest.h>

#include "pc/console.h"
#include "pc/testing/memory_line.h"
#include "pc/testing/test_machine.h"
#include "pc/uart.h"
#include "serial/port.h"
#include "serial/uart_driver.h"
#include "serial/uart_isr.h"
#include "session/door_shutdown.h"
#include "session/door_state.h"
#include "session/drop_files.h"
#include "session/test_bbs.h"

namespace {

using namespace session_test;
using pc::testing::RunToEnd;
using pc::testing::ScreenRow;

// As long as the banner, whose 32 characters FatalExit underlines.
const std::string Hyphens(32, '-');

// For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
// erased.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Prepare runs on a tree already on disk, so a case that changes a record has to write the tree
// again.
struct FailureCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::vector<std::string> Environment;
  void (*Prepare)(BbsTree& bbs);  // after the tree is written
  std::vector<std::string> Message;
};

void Unchanged(BbsTree&) {}

TEST(DoorStartup, EveryFailureShowsItsMessageUnderTheBannerAndEndsWithZero) {
  const std::vector<std::string> system = {"SYSTEM=c:\\bbs"};
  const FailureCase cases[] = {
      {"no argument", {}, system, Unchanged, {"Usage  : DOORNAME <Node Number>"}},
      {"5x", {"5x"}, system, Unchanged, {"\xFE Invalid Node Number!"}},
      {"0", {"0"}, system, Unchanged, {"\xFE Invalid Node Number!"}},
      {"256", {"256"}, system, Unchanged, {"\xFE Invalid Node Number!"}},
      {"-1", {"-1"}, system, Unchanged, {"\xFE Invalid Node Number!"}},
      {"SYSTEM absent", {"1"}, {"PATH=C:\\DOS"}, Unchanged,
       {"\xFE You Must have enviroment SYSTEM set to point to your bbs path!", "\xFE Example: SET SYSTEM=C:\\BBS\\"}},
      {"SYSTEM empty", {"1"}, {"SYSTEM="}, Unchanged,
       {"\xFE You Must have enviroment SYSTEM set to point to your bbs path!", "\xFE Example: SET SYSTEM=C:\\BBS\\"}},
      {"node configuration missing", {"1"}, system,
       [](BbsTree& bbs) { std::filesystem::remove(bbs.ConfigPath()); },
       {"\xFE File Not Found: C:\\BBS\\CONFIG.1"}},
      {"door file missing", {"1"}, system,
       [](BbsTree& bbs) {
         // The door file's directory comes from the node configuration, so the configuration has
         // to stay readable while the door file goes.
         bbs.Config.DoorFilePath.Assign("c:\\bbs\\doors");
         bbs.Write();
         std::filesystem::remove(bbs.DoorPath());
       },
       {"\xFE File Not Found: C:\\BBS\\DOORS\\SXDOOR.1"}},
      {"com port 0", {"1"}, system,
       [](BbsTree& bbs) {
         bbs.Config.ComPort = 0;
         // The port number is checked only for a remote caller.
         bbs.Door.LocalLogin = 0;
         bbs.Write();
       },
       {"\xFE Invalid Com Port: 0"}},
      {"com port 9", {"1"}, system,
       [](BbsTree& bbs) {
         bbs.Config.ComPort = 9;
         bbs.Door.LocalLogin = 0;
         bbs.Write();
       },
       {"\xFE Invalid Com Port: 9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BbsTree bbs;
    bbs.Write();
    c.Prepare(bbs);
    // Read after Prepare, so that the comparison at the end shows only what the door itself did.
    std::vector<uint8_t> doorFile = ReadHostFile(bbs.DoorPath());
    bbs.Boot(c.Arguments, c.Environment);
    // Row 20 lies below anything the failure writes, so text left there would show that the screen
    // was not cleared.
    pc::GotoXY(1, 20);
    pc::Write("left on the screen");

    EXPECT_EQ(RunToEnd(StartSession), 0);
    EXPECT_EQ(Trimmed(ScreenRow(1)), "Quorla v1.1 - ASCII Request Door");
    EXPECT_EQ(Trimmed(ScreenRow(2)), Hyphens);
    // The message follows the banner and the hyphens, so it starts on row 3.
    for (size_t i = 0; i < c.Message.size(); ++i) EXPECT_EQ(Trimmed(ScreenRow(3 + i)), c.Message[i]);
    EXPECT_EQ(Trimmed(ScreenRow(20)), "") << "the screen is cleared first";
    EXPECT_EQ(ReadHostFile(bbs.DoorPath()), doorFile);
  }
}

struct IoFailureCase {
  const char* Name;
  void (*Prepare)(BbsTree& bbs);
  int Error;
};

// These files and directories get past RequireFile or are not checked by it, so the failure comes
// from the read or open itself: 100 for a record cut short, 3 for a path that does not exist.
TEST(DoorStartup, AnUnreadableDropFileOrCaptureFileIsTheIoErrorStop) {
  const IoFailureCase cases[] = {
      {"short node configuration",
       [](BbsTree& bbs) { WriteHostFile(bbs.ConfigPath(), &bbs.Config, sizeof bbs.Config - 1); }, 100},
      {"short door file", [](BbsTree& bbs) { WriteHostFile(bbs.DoorPath(), &bbs.Door, 1000); }, 100},
      {"capture directory missing",
       [](BbsTree& bbs) {
         bbs.Config.CapturePath.Assign("C:\\BBS\\NOWHERE");
         // The capture file is opened only when this is set; without it the bad path would go
         // unnoticed.
         bbs.Door.CaptureOn = 1;
         bbs.Write();
       },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BbsTree bbs;
    bbs.Write();
    c.Prepare(bbs);
    std::vector<uint8_t> doorFile = ReadHostFile(bbs.DoorPath());
    bbs.Boot({"1"});

    EXPECT_EQ(RunToEnd(StartSession), c.Error);
    EXPECT_TRUE(ScreenContains("Runtime error " + std::to_string(c.Error) + " at "));
    EXPECT_EQ(ReadHostFile(bbs.DoorPath()), doorFile);
  }
}

struct NodeCase {
  std::vector<std::string> Arguments;
  uint8_t Node;
};

TEST(DoorStartup, TheNodeNumberNamesTheDropFilesInDecimal) {
  // "$0A" is hexadecimal for 10, and "007" loses its zeros, so the files end in .10 and .7.
  // Arguments after the first are ignored.
  const NodeCase cases[] = {{{"$0A"}, 10}, {{"007"}, 7}, {{"1"}, 1}, {{"255"}, 255}, {{"12", "extra"}, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments[0]);
    BbsTree bbs;
    bbs.Node = std::to_string(c.Node);
    // A name of its own for each node proves that the door file read is that node's.
    bbs.Door.UserName.Assign("Caller of node " + bbs.Node);
    bbs.Write();
    bbs.Boot(c.Arguments);

    EXPECT_EQ(RunToEnd(StartSession), 0);
    EXPECT_EQ(NodeNumber, c.Node);
    EXPECT_EQ(DoorInfo.UserName.Text(), "Caller of node " + bbs.Node);
    EXPECT_EQ(DoorFileName(), "C:\\BBS\\DOORS\\SXDOOR." + bbs.Node);
  }
}

TEST(DoorStartup, SystemWithOrWithoutTheBackslashFindsTheSameConfiguration) {
  for (const char* system : {"SYSTEM=C:\\BBS", "SYSTEM=C:\\BBS\\"}) {
    SCOPED_TRACE(system);
    BbsTree bbs;
    // A mark that shows the configuration was found and read, not just that the path looks right.
    bbs.Config.StatusForeground = 9;
    bbs.Write();
    bbs.Boot({"1"}, {system});

    EXPECT_EQ(RunToEnd(StartSession), 0);
    EXPECT_EQ(SystemPath, "C:\\BBS\\");
    EXPECT_EQ(NodeConfig.StatusForeground, 9);
  }
}

TEST(DoorStartup, ALocalCallerGetsNoPortEvenWithAPortNumberOutOfRange) {
  BbsTree bbs;
  // Outside 1 to 8, so a remote caller would be refused.
  bbs.Config.ComPort = 200;
  bbs.Write();
  bbs.Boot({"1"});

  EXPECT_EQ(RunToEnd(StartSession), 0);
  EXPECT_EQ(DoorPort, nullptr);
  // The messages about a bad port or a failed open begin with this character, so none of them was
  // written.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row).find('\xFE'), std::string::npos) << row;
}

TEST(DoorStartup, GraphicsModeIsAnsOnlyForExactlyAns) {
  const std::pair<const char*, const char*> cases[] = {{"ANS", "ANS"}, {"ans", "ASC"}, {"ASC", "ASC"}, {"", "ASC"}};
  for (auto [graphics, mode] : cases) {
    SCOPED_TRACE(graphics);
    BbsTree bbs;
    bbs.Door.Graphics.Assign(graphics);
    bbs.Write();
    bbs.Boot({"1"});
    EXPECT_EQ(RunToEnd(StartSession), 0);
    EXPECT_EQ(GraphicsMode, mode);
  }
}

struct CursorCase {
  bool StatusLine;
  int Column, Row;            // on the screen before start-up
  int ScreenColumn, ScreenRow;  // afterwards
};

TEST(DoorStartup, TheTextWindowLeavesTheStatusRowsAndTheCursorStaysOnItsRow) {
  // With the status line the window starts at row 3, so screen row 10 becomes window row 8.
  // Without it the cursor goes to row 9 and the line end brings it to column 1 of row 10. From row
  // 2 with the status line, or row 1 without, the target would be window row 0; the cursor then
  // stays at the window's top left, giving 1,3 and, after the line end, 1,2.
  const CursorCase cases[] = {
      {true, 20, 10, 20, 10}, {false, 20, 10, 1, 10}, {true, 5, 25, 5, 25},
      {true, 5, 2, 1, 3},     {false, 5, 1, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.StatusLine << " " << c.Column << "," << c.Row);
    BbsTree bbs;
    bbs.Door.StatusLineOn = c.StatusLine;
    bbs.Door.UserName.Assign("Test Caller");
    bbs.Config.StatusForeground = 14;
    bbs.Config.StatusBackground = 1;
    bbs.Write();
    bbs.Boot({"1"});
    pc::GotoXY(c.Column, c.Row);

    EXPECT_EQ(RunToEnd(StartSession), 0);
    EXPECT_EQ(ScreenBottom, 25);
    EXPECT_EQ(pc::WindowTop(), c.StatusLine ? 3 : 1);
    EXPECT_EQ(pc::WindowBottom(), 25);
    EXPECT_EQ(pc::WindowLeft(), 1);
    EXPECT_EQ(pc::WindowRight(), 80);
    EXPECT_EQ(pc::WhereX(), c.ScreenColumn);
    // WhereY counts from the window's top: 3 + 8 - 1 = 10.
    EXPECT_EQ(pc::WindowTop() + pc::WhereY() - 1, c.ScreenRow);
    EXPECT_EQ(ScreenText(1, 1, 11), c.StatusLine ? "Test Caller" : std::string(11, ' '));
    // Background 1 in the high half and foreground 14 in the low half give 0x1E; column 80 shows
    // that the colour reaches the row's end.
    EXPECT_EQ(pc::testing::ScreenAttr(2, 80), c.StatusLine ? 0x1E : 0x07);
  }
}

TEST(DoorStartup, APortThatFailsToOpenIsReportedOnOneLineWithoutClearingTheScreen) {
  BbsTree bbs;
  bbs.Door.LocalLogin = 0;
  bbs.Write();
  std::vector<uint8_t> doorFile = ReadHostFile(bbs.DoorPath());
  bbs.Boot({"1"});
  // CheckedInitPort writes its line and halts by itself instead of going through FatalExit, so
  // this text must stay on row 1.
  pc::WriteLine("left on the screen");

  EXPECT_EQ(RunToEnd(StartSession), 0);  // no UART answers at 3F8h
  EXPECT_EQ(Trimmed(ScreenRow(1)), "left on the screen");
  EXPECT_EQ(Trimmed(ScreenRow(2)), "\xFE Failed to open port: 8906");
  EXPECT_EQ(DoorPort, nullptr);
  EXPECT_EQ(ReadHostFile(bbs.DoorPath()), doorFile);
}

// Start-up and shutdown run here outside RunToEnd, whose exit procedures
// would close the port before the test looks at it.
TEST(DoorStartup, ARemoteCallersPortRunsAtTheCallersRateAndStaysUpAfterShutdown) {
  BbsTree bbs;
  bbs.Door.LocalLogin = 0;
  bbs.Door.BaudRate = 19200;
  bbs.Write();
  bbs.Boot({"1"});
  pc::testing::MemoryLine& line = pc::testing::NewMemoryLine();
  // The UART has to be there before StartSession, which opens the port at once.
  pc::AttachUart(0x3F8, 4, pc::UartType::U16550A, pc::testing::LineOf(line));

  StartSession();
  ASSERT_NE(DoorPort, nullptr);
  // The port is first opened with buffers of 2148 and 4096 bytes, then closed and opened again by
  // OpenCallerPort; 1000 shows that the second opening is in force.
  EXPECT_EQ(DoorPort->InSize, 1000);
  EXPECT_EQ(DoorPort->OutSize, 1000);
  // With either option still set, closing the port would restore the UART or drop the lines, and
  // the BBS would lose the caller.
  EXPECT_EQ(DoorPort->Options & (OptionRestoreUart | OptionDropLines), 0);
  EXPECT_EQ(line.Baud, 19200);
  // The mask leaves out the break and divisor latch bits, which are not part of the line format.
  EXPECT_EQ(line.Lcr & 0x3F, 0x03) << "8 data bits, no parity, 1 stop bit";
  EXPECT_TRUE(line.Dtr);
  EXPECT_TRUE(line.Rts);

  for (char ch : std::string("goodbye")) PutChar(DoorPort, static_cast<uint8_t>(ch));
  DoorShutdown();
  EXPECT_EQ(DoorPort, nullptr);
  pc::TakeHostEvents();  // the UART's wire buffer reaches the line at the next host poll
  EXPECT_EQ(line.Sent, "goodbye") << "the output is drained before the close";
  EXPECT_TRUE(line.Dtr);
  EXPECT_TRUE(line.Rts);
  EXPECT_FALSE(line.Closed);
  EXPECT_EQ(ReadHostFile(bbs.DoorPath()).size(), sizeof(DoorInfoRecord)) << "the door file is written back";
  EXPECT_EQ(RunToEnd([] {}), 0);  // the program's end: its exit procedures find no port open
  EXPECT_TRUE(line.Dtr);
}

struct PortDefaultsCase {
  const char* Name;
  const char* ComBase;  // stored with a length byte of 9, above the field's 6
  const char* ComVector;
  uint8_t ComIrq;
  uint16_t Base;
  uint8_t Irq, Vector;
};

TEST(DoorStartup, TheNodeConfigurationOverridesThePortDefaults) {
  // A value of 0 leaves the default alone. "3F8" without the "$" is not a number and reads as 0;
  // "$10000" is 65536, whose low 16 bits are 0, and "256" likewise has 0 in its low 8 bits.
  const PortDefaultsCase cases[] = {
      {"overrides", "$003F8", "$0D", 5, 0x3F8, 5, 0x0D},
      {"not numbers keep the defaults", "3F8", "x", 0, 0x1234, 9, 0x77},
      {"zero low bits keep the defaults", "$10000", "256", 0, 0x1234, 9, 0x77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BbsTree bbs;
    bbs.Door.LocalLogin = 0;
    // COM2 uses index 1 of the port tables.
    bbs.Config.ComPort = 2;
    // The blanks stand behind a short text, because the length set below makes the whole field
    // count. That length is set after Assign, which would otherwise replace it.
    std::memset(bbs.Config.ComBase.Chars, ' ', sizeof bbs.Config.ComBase.Chars);
    bbs.Config.ComBase.Assign(c.ComBase);
    bbs.Config.ComBase.Length = 9;
    bbs.Config.ComVector.Assign(c.ComVector);
    bbs.Config.ComIrq = c.ComIrq;
    bbs.Write();
    bbs.Boot({"1"});
    PortBase[1] = 0x1234;  // defaults that show whether the door replaced them
    PortIrq[1] = 9;
    PortVector[1] = 0x77;

    // No UART is attached, so the open fails and ends the run with code 0. The tables can still be
    // checked because SetPortDefaults fills them before the port is tried.
    EXPECT_EQ(RunToEnd(StartSession), 0);
    EXPECT_EQ(PortBase[1], c.Base);
    EXPECT_EQ(PortIrq[1], c.Irq);
    EXPECT_EQ(PortVector[1], c.Vector);
  }
}

}  // namespace

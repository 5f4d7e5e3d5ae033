/*
 * Drives the status line code on a test machine and checks the characters and attributes it leaves
 * in colour text memory. The field tests boot a machine, set the global door and node records,
 * draw with DrawStatus and read the cells back. The last two tests call PutStatusText and
 * SetTextWindow directly. Records and screen are shared state, so each table case boots and sets
 * its records again before it draws.
 */
#include "session/status_line.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/testing/test_machine.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"
#include "session/test_bbs.h"

namespace {

using pc::testing::ScreenAttr;
using pc::testing::ScreenChar;
using pc::testing::ScreenRow;
using session_test::ScreenText;

constexpr uint8_t StatusAttr = 0x1E;  // yellow on blue

// A caller with every figure plain; each case changes what it shows.
void BootWithCaller(size_t heapBytes, void (*setup)()) {
  pc::MachineConfig config;
  config.HeapBytes = heapBytes;
  pc::testing::BootTestMachine(config);
  // The records are globals that keep the previous case's values; zeroing them gives flags,
  // amounts and counts a known 0 before setup changes a few.
  std::memset(&DoorInfo, 0, sizeof DoorInfo);
  std::memset(&NodeConfig, 0, sizeof NodeConfig);
  // Background 1 × 16 + foreground 14 is 0x1E, the StatusAttr compared with below; the paged
  // foreground 12 on the same background is 0x1C.
  NodeConfig.StatusForeground = 14;
  NodeConfig.StatusBackground = 1;
  NodeConfig.PagedForeground = 12;
  DoorInfo.UserName.Assign("Test Caller");
  DoorInfo.TimeLimit = 600;
  GraphicsMode = "ASC";
  setup();
  // Read after the boot and after setup, so that next to none of the time limit is used up when
  // the status is drawn.
  SessionClock.StartTicks = pc::ReadBiosTicks();
}

// Part 4 must come first: it blanks both rows, so run after part 1 it would wipe the fields.
void DrawAll() {
  DrawStatus(4);
  DrawStatus(1);
}

// Only as many cells as Text is long are compared, from Row and Column counted from 1. Trailing
// spaces in Text therefore matter: they prove that a field is padded.
struct CellCase {
  const char* Name;
  void (*Setup)();
  int Row, Column;
  const char* Text;
  size_t HeapBytes = 400000;
};

TEST(StatusLine, FieldsShowTheCallerInTheirColumns) {
  // Minutes are cut towards zero: 119 / 60 shows 1, -30 / 60 shows 0 and -90 / 60 shows -1. Memory
  // is in whole thousands, so 345678 shows 345kb. The upload text starts after "UL:" in column 46
  // and is cut to 16 characters, which puts "DL:" in column 62.
  const CellCase cases[] = {
      {"long name cut to 28", [] { DoorInfo.UserName.Assign("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"); }, 1, 1,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ12 SecLvl:["},
      {"short name filled", [] { DoorInfo.UserName.Assign("Bob"); }, 1, 1, "Bob                          S"},
      {"detail on row 2", [] { DoorInfo.UserDetail.Assign("From the BBS"); }, 2, 1,
       "From the BBS                 CnfAxs:["},
      {"security 5", [] { DoorInfo.SecurityLevel = 5; }, 1, 30, "SecLvl:[5  ] Left:"},
      {"security 255", [] { DoorInfo.SecurityLevel = 255; }, 1, 30, "SecLvl:[255]"},
      {"conference cut and upper-cased", [] { DoorInfo.ConferenceAccess.Assign("abcd"); }, 2, 30,
       "CnfAxs:[ABC] UL:"},
      {"conference empty", [] {}, 2, 30, "CnfAxs:[   ]"},
      {"119 seconds left", [] { DoorInfo.TimeLimit = 119; }, 1, 43, "Left: 1           Flags:["},
      {"59 seconds left", [] { DoorInfo.TimeLimit = 59; }, 1, 43, "Left: 0          "},
      {"-30 seconds left", [] { DoorInfo.TimeLimit = -30; }, 1, 43, "Left: 0          "},
      {"-90 seconds left", [] { DoorInfo.TimeLimit = -90; }, 1, 43, "Left: -1         "},
      {"ANSI caller with capture", [] { GraphicsMode = "ANS"; DoorInfo.CaptureOn = 1; }, 1, 61,
       "Flags:[AscQf-] "},
      {"sysop flags", [] { DoorInfo.FlagS = 1; DoorInfo.FlagC = 2; DoorInfo.FlagF = 255; }, 1, 61,
       "Flags:[aSCqF-]"},
      {"345678 free bytes", [] {}, 1, 75, " 345kb", 345678},
      {"9000 free bytes", [] {}, 1, 75, "   9kb", 9000},
      {"upload figures", [] { DoorInfo.UploadAmount = 1500; DoorInfo.UploadCount = 12; }, 2, 42,
       " UL:1500(12)        DL:0(0)"},
      {"long upload text cut to 16",
       [] { DoorInfo.UploadAmount = 123456789012345.0; DoorInfo.UploadCount = 1234567; }, 2, 43,
       "UL:123456789012345(DL:"},
      {"download figures", [] { DoorInfo.DownloadAmount = -2.5; DoorInfo.DownloadCount = -1; }, 2, 62,
       "DL:-3(-1)          "},
      {"amounts round halves away from zero", [] { DoorInfo.UploadAmount = 2.5; DoorInfo.DownloadAmount = 0.49; },
       2, 43, "UL:3(0)            DL:0(0)"},
      {"a small negative amount shows as 0", [] { DoorInfo.UploadAmount = -0.4; }, 2, 43, "UL:0(0) "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BootWithCaller(c.HeapBytes, c.Setup);
    DrawAll();
    EXPECT_EQ(ScreenText(c.Row, c.Column, std::strlen(c.Text)), c.Text);
  }
}

TEST(StatusLine, EveryCellOfBothRowsIsInTheStatusColoursAndTheCursorStays) {
  BootWithCaller(400000, [] {});
  // Set after the boot and before the drawing, away from both status rows, so a draw that moved
  // the cursor would show.
  pc::GotoXY(7, 9);
  DrawAll();
  for (int row = 1; row <= 2; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(ScreenAttr(row, column), StatusAttr) << row << "," << column;
  // These are the gaps between the fields of row 1: name 1–28, security 30–41, time 43–59, flags
  // 61–74, memory 76–80.
  for (int column : {29, 42, 60, 75}) EXPECT_EQ(ScreenChar(1, column), ' ') << column;
  EXPECT_EQ(pc::WhereX(), 7);
  EXPECT_EQ(pc::WhereY(), 9);
}

TEST(StatusLine, APagedNameBlinksInThePagedColourUntilRedrawnUnpaged) {
  BootWithCaller(400000, [] { DoorInfo.SysopPaged = 1; });
  DrawAll();
  // 0x80 is the blink bit. It covers the 28 name cells only; the gap in column 29 and the detail
  // on row 2 keep the status colours.
  EXPECT_EQ(ScreenAttr(1, 1), 0x1C + 0x80);
  EXPECT_EQ(ScreenAttr(1, 28), 0x1C + 0x80);
  EXPECT_EQ(ScreenAttr(1, 29), StatusAttr);
  EXPECT_EQ(ScreenAttr(2, 1), StatusAttr);

  DoorInfo.SysopPaged = 0;
  // Part 1 runs without part 4 before it, so it has to rewrite the name's attributes itself.
  DrawStatus(1);
  EXPECT_EQ(ScreenAttr(1, 1), StatusAttr);
}

// Which columns of row 1 and row 2 a part redraws over rows filled with 'x'.
struct PartCase {
  const char* Name;
  int Part;
  // False empties the user name, and part 3 then draws the memory figure but not the time left.
  bool Named;
  const char* Row1;  // 80 characters, '.' where the 'x' must stay
  const char* Row2;
};

TEST(StatusLine, EachPartRedrawsOnlyItsFields) {
  // The cases keep pointers into this string, so it must outlive them and stay unchanged.
  const std::string untouched(80, '.');
  const PartCase cases[] = {
      {"time and memory", 3, true,
       "..........................................Left: 10         ................396kb", untouched.c_str()},
      {"memory only without a name", 3, false,
       "...........................................................................396kb", untouched.c_str()},
      {"flags", 5, true, "............................................................Flags:[ascqf-]......",
       untouched.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BootWithCaller(396000, [] {});
    if (!c.Named) DoorInfo.UserName.Assign("");
    // One call fills both rows, since 160 characters from the first cell run on through row 2.
    PutStatusText(1, 1, std::string(160, 'x'), 7, 0);
    DrawStatus(c.Part);
    for (int row = 1; row <= 2; ++row) {
      std::string expected = row == 1 ? c.Row1 : c.Row2;
      for (char& ch : expected)
        if (ch == '.') ch = 'x';
      EXPECT_EQ(ScreenRow(row), expected) << "row " << row;
    }
  }
}

TEST(StatusLine, BlankingPartsFillBothRows) {
  const std::pair<int, uint8_t> cases[] = {{4, StatusAttr}, {6, 0x00}};
  for (auto [part, attr] : cases) {
    SCOPED_TRACE(part);
    BootWithCaller(400000, [] {});
    // Gives the blanking something to remove; a freshly booted screen would pass the text checks
    // anyway.
    DrawAll();
    DrawStatus(part);
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
    EXPECT_EQ(ScreenAttr(1, 1), attr);
    EXPECT_EQ(ScreenAttr(2, 80), attr);
    EXPECT_EQ(ScreenRow(3), std::string(80, ' ')) << "row 3 stays outside";
  }
}

TEST(StatusLine, PutStatusTextRunsOnIntoTheNextRow) {
  pc::testing::BootTestMachine();
  // Columns 79 and 80 take "ab" and the rest goes on at row 2, column 1. The attribute is 4 × 16 +
  // 15 = 0x4F.
  PutStatusText(79, 1, "abcd", 15, 4);
  EXPECT_EQ(ScreenText(1, 79, 2), "ab");
  EXPECT_EQ(ScreenText(2, 1, 3), "cd ");
  EXPECT_EQ(ScreenAttr(2, 2), 0x4F);
  // Empty text stores no cell, so row 3 keeps the attribute 0x07 it had.
  PutStatusText(1, 3, "", 15, 4);
  EXPECT_EQ(ScreenAttr(3, 1), 0x07);
}

TEST(StatusLine, SetTextWindowKeepsTheCursorWhereItFits) {
  pc::testing::BootTestMachine();
  std::memset(&DoorInfo, 0, sizeof DoorInfo);
  ScreenBottom = 25;
  DoorInfo.StatusLineOn = 1;
  // Positions are relative to the window: row 20 fits in the 23 rows of 3..25 and is kept as row
  // 20 there.
  pc::GotoXY(12, 20);
  SetTextWindow();
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WhereX(), 12);
  EXPECT_EQ(pc::WhereY(), 20);

  // The full window comes back first, because row 24 cannot be reached inside a window of 23 rows.
  pc::Window(1, 1, 80, 25);
  pc::GotoXY(12, 24);
  SetTextWindow();
  EXPECT_EQ(pc::WhereX(), 1) << "row 24 is outside a window of 23 rows";
  EXPECT_EQ(pc::WhereY(), 1);

  DoorInfo.StatusLineOn = 0;
  pc::GotoXY(5, 6);
  SetTextWindow();
  EXPECT_EQ(pc::WindowTop(), 1);
  EXPECT_EQ(pc::WhereX(), 5);
  EXPECT_EQ(pc::WhereY(), 6);
}

}  // namespace

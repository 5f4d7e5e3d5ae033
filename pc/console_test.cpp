/*
 * Writes through the console on a booted test machine and reads the result back from the screen,
 * the window-relative position and the hardware cursor. Most tests share a small window on a
 * screen of dots, where a stray write replaces a dot and shows. The others need the whole screen,
 * another adapter, INT 10h, the echo hook or the fake clock, and boot for themselves. Window and
 * cursor calls are 1-based, whereas CursorRow and CursorColumn are 0-based on the screen.
 */
#include "pc/console.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/cpu.h"
#include "pc/testing/test_machine.h"
#include "pc/video.h"

namespace pc {
namespace {

using testing::ScreenAttr;
using testing::ScreenChar;
using testing::ScreenRow;

// Columns 10..19 of a row, the width of the test window.
std::string WindowText(int row) { return ScreenRow(row).substr(9, 10); }

// A 10 x 4 window at columns 10..19, rows 5..8, on a screen full of dots so
// that anything written outside the window shows.
struct ConsoleTest : ::testing::Test {
  void SetUp() override {
    testing::BootTestMachine();
    // One dot fewer than the 2000 cells: filling the last one would scroll the screen and leave
    // its bottom row blank. The window is set afterwards, so the dots cover everything.
    for (int i = 0; i < 25 * 80 - 1; ++i) Write(".");
    Window(10, 5, 19, 8);
  }
  void ExpectOutsideUntouched() {
    // Row 25 is left out because its last cell never got a dot.
    for (int row = 1; row <= 24; ++row) {
      std::string line = ScreenRow(row);
      for (int column = 1; column <= 80; ++column) {
        bool inside = row >= 5 && row <= 8 && column >= 10 && column <= 19;
        EXPECT_TRUE(inside || line[column - 1] == '.') << row << "," << column;
      }
    }
  }
};

TEST_F(ConsoleTest, WindowPutsTheCursorAtItsCornerAndCountsFromThere) {
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(CursorColumn(), 9);
  EXPECT_EQ(WindowLeft(), 10);
  EXPECT_EQ(WindowBottom(), 8);
  Window(30, 1, 20, 3);  // invalid: left of its own start
  // Column 81 is one past the screen and, in the next call, row 0 one before it; the old bounds
  // must survive all three calls.
  Window(1, 1, 81, 25);
  Window(1, 0, 80, 25);
  EXPECT_EQ(WindowLeft(), 10);
  EXPECT_EQ(WindowRight(), 19);
}

TEST_F(ConsoleTest, WriteWrapsAtTheWindowsRightEdge) {
  // Ten of the 15 characters fill the first row and five go on to the second, which leaves the
  // cursor at column 6.
  Write("abcdefghijKLMNO");
  EXPECT_EQ(WindowText(5), "abcdefghij");
  EXPECT_EQ(WindowText(6), "KLMNO.....");
  EXPECT_EQ(WhereX(), 6);
  EXPECT_EQ(WhereY(), 2);
  ExpectOutsideUntouched();
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrollsOnlyTheWindow) {
  SetTextAttr(0x1E);
  WriteLine("one");
  WriteLine("two");
  WriteLine("three");
  // Each WriteLine ends with a line feed, so the fourth one steps below the four-row window and
  // scrolls it once, leaving the last row blank.
  WriteLine("four");
  EXPECT_EQ(WindowText(5), "two.......");
  EXPECT_EQ(WindowText(6), "three.....");
  EXPECT_EQ(WindowText(7), "four......");
  EXPECT_EQ(WindowText(8), std::string(10, ' '));
  for (int column = 10; column <= 19; ++column) EXPECT_EQ(ScreenAttr(8, column), 0x1E);
  EXPECT_EQ(ScreenAttr(5, 10), 0x1E);  // moved up with its text
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 4);
  ExpectOutsideUntouched();
}

TEST_F(ConsoleTest, FillingTheLastCellScrollsAndWrappingContinuesBelow) {
  GotoXY(8, 4);
  // Three cells are left from column 8. The z fills the last one and scrolls the window at once,
  // so A begins the new bottom row, which is filled with blanks and not dots.
  Write("xyzAB");
  EXPECT_EQ(WindowText(7), ".......xyz");
  EXPECT_EQ(WindowText(8), "AB        ");
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 4);
  ExpectOutsideUntouched();
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorWithinTheWindow) {
  struct Case {
    const char* Text;
    std::string Row5, Row6;
    int X, Y;
  } cases[] = {
      {"abc\rX", "Xbc.......", "..........", 2, 1},
      {"abc\nX", "abc.......", "...X......", 5, 2},
      {"ab\bX", "aX........", "..........", 3, 1},
      {"ab\b\bX", "Xb........", "..........", 2, 1},
      {"a\b\b\bX", "X.........", "..........", 2, 1},  // not past the left edge
      {"a\ab", "ab........", "..........", 3, 1},     // BEL shows nothing
      {"ab\r\ncd", "ab........", "cd........", 3, 2},
  };
  for (const Case& c : cases) {
    // Run again by hand for each case, to bring back the dots and put the cursor at the window's
    // corner.
    SetUp();
    Write(c.Text);
    EXPECT_EQ(WindowText(5), c.Row5) << c.Text;
    EXPECT_EQ(WindowText(6), c.Row6) << c.Text;
    EXPECT_EQ(WhereX(), c.X) << c.Text;
    EXPECT_EQ(WhereY(), c.Y) << c.Text;
  }
}

TEST_F(ConsoleTest, GotoXYOutsideTheWindowIsIgnored) {
  GotoXY(3, 2);
  // The window is 10 by 4, so 11 and 5 are the first values past its edges, and 0 the first before
  // them.
  for (auto [x, y] : {std::pair{0, 1}, {11, 1}, {1, 0}, {1, 5}, {-1, -1}}) {
    GotoXY(x, y);
    EXPECT_EQ(WhereX(), 3) << x << "," << y;
    EXPECT_EQ(WhereY(), 2) << x << "," << y;
  }
  GotoXY(10, 4);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 4);
  // Window row 4 is screen row 4 + 4 - 1 = 7 and window column 10 is screen column 9 + 10 - 1 =
  // 18, both 0-based.
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CursorColumn(), 18);
}

TEST_F(ConsoleTest, ClearingUsesTheCurrentAttributeInsideTheWindow) {
  Write("abcdefghij0123456789");
  GotoXY(4, 2);
  // Set only after the text is written, so cells that ClrEol leaves alone still carry 07h.
  SetTextAttr(0x4F);
  ClrEol();
  EXPECT_EQ(WindowText(6), "012       ");
  // Window column 4 is screen column 13, the first cell cleared; column 12 just before it keeps
  // its old attribute.
  EXPECT_EQ(ScreenAttr(6, 13), 0x4F);
  EXPECT_EQ(ScreenAttr(6, 12), 0x07);
  EXPECT_EQ(WhereX(), 4);
  ClrScr();
  for (int row = 5; row <= 8; ++row) EXPECT_EQ(WindowText(row), std::string(10, ' '));
  EXPECT_EQ(ScreenAttr(8, 19), 0x4F);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  ExpectOutsideUntouched();
}

TEST(Console, CursorIsTheHardwareCursorOfTheVideoBios) {
  testing::BootTestMachine();
  // Starting at row 3 makes window rows differ from screen rows, so a mix-up of the two would
  // show.
  Window(1, 3, 80, 25);
  Registers set;
  set.AX = 0x0200;
  set.DX = 0x0A05;  // row 10, column 5 (0-based)
  Intr(0x10, set);
  EXPECT_EQ(WhereX(), 6);
  // 0-based screen row 10 is 10 - 2 + 1 = 9 in a window whose top is row 2, also 0-based.
  EXPECT_EQ(WhereY(), 9);
  Write("Q");
  EXPECT_EQ(ScreenChar(11, 6), 'Q');
  GotoXY(20, 1);
  Registers get;
  get.AX = 0x0300;
  Intr(0x10, get);
  // Row 2 in the high byte and column 19, 13h, in the low byte: the 0-based screen position of
  // window column 20, row 1.
  EXPECT_EQ(get.DX, 0x0213);
}

TEST(Console, StartsWithTheWholeScreenAndAttribute07) {
  testing::BootTestMachine();
  EXPECT_EQ(WindowLeft(), 1);
  EXPECT_EQ(WindowTop(), 1);
  EXPECT_EQ(WindowRight(), 80);
  EXPECT_EQ(WindowBottom(), 25);
  EXPECT_EQ(TextAttr(), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

TEST(Console, ColoursChangeTheirHalfOfTheAttribute) {
  struct Case {
    uint8_t Start;
    bool Foreground;
    uint8_t Colour, Result;
  } cases[] = {
      {0x07, true, 14, 0x0E},   {0x1F, true, 4, 0x14},  {0x9F, true, 2, 0x12},
      {0x07, true, 0x8E, 0x8E}, {0x07, false, 1, 0x17}, {0x8E, false, 4, 0xCE},
      {0x7F, false, 0, 0x0F},
  };
  testing::BootTestMachine();
  for (const Case& c : cases) {
    // Each case sets the whole attribute first, so one boot serves them all.
    SetTextAttr(c.Start);
    if (c.Foreground) TextColor(c.Colour);
    else TextBackground(c.Colour);
    EXPECT_EQ(TextAttr(), c.Result) << int(c.Start) << " " << int(c.Colour);
  }
}

TEST(Console, WritesGoToTheMonochromeSegmentInMode7) {
  MachineConfig config;
  config.Adapter = VideoAdapter::Mda;
  testing::BootTestMachine(config);
  Write("M");
  // 4Dh is M and 07h the start attribute. The colour segment must still hold its blank, 0720h,
  // which shows that the write went to one segment only.
  EXPECT_EQ(LoadVideoWord(MonoSegment, 0), 0x074D);
  EXPECT_EQ(LoadVideoWord(ColourSegment, 0), 0x0720);
  EXPECT_EQ(ScreenChar(1, 1), 'M');
}

// At namespace scope because ConsoleEcho is a plain function pointer, which cannot hold a lambda
// that captures a local.
std::string echoed;

TEST(Console, WrittenTextIsEchoed) {
  testing::BootTestMachine();
  ConsoleEcho = [](std::string_view text) { echoed += text; };
  Write("ab\r\n");
  WriteLine("cd");
  // WriteLine reaches the hook as two writes, the text and then CR LF; appending joins them.
  EXPECT_EQ(echoed, "ab\r\ncd\r\n");
}

TEST(Console, DelayWaitsItsEmulatedTimeOnTheHostClock) {
  for (double scale : {1.0, 4.0}) {
    MachineConfig config;
    config.ClockScale = scale;
    testing::BootTestMachine(config);
    Delay(400);
    // The fake clock is compared with the delay alone, so it must read 0 after each boot: 400000
    // microseconds at scale 1 and 100000 at scale 4.
    EXPECT_EQ(testing::FakeNowMicros(), static_cast<int64_t>(400000 / scale));
  }
}

}  // namespace
}  // namespace pc

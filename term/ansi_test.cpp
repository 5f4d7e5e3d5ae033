/*
 * Checks the local ANSI emulation through WritePlain, comparing the console's cursor, attribute
 * and screen rows with the expected result. A table covers moves and colours; separate tests cover
 * clearing, split sequences, the local colour switch and the window under the status line.
 * Positions read from pc count within the window, while CursorX and CursorY count from the top of
 * the whole screen, so the rows differ by two once the status line shows.
 */
#include "term/ansi.h"

#include "term/output.h"
#include "term/test_term.h"

namespace term_test {
namespace {

// Starting position and attribute, the text written, then the state expected after it.
struct AnsiCase {
  int Column, Row;
  uint8_t Attribute;
  std::string Text;
  int EndColumn, EndRow;
  uint8_t EndAttribute;
};

class AnsiSequences : public TermTest, public ::testing::WithParamInterface<AnsiCase> {};

TEST_P(AnsiSequences, MoveTheCursorAndSetTheAttribute) {
  const AnsiCase& c = GetParam();
  pc::GotoXY(c.Column, c.Row);
  pc::SetTextAttr(c.Attribute);
  WritePlain(c.Text);
  EXPECT_EQ(pc::WhereX(), c.EndColumn);
  EXPECT_EQ(pc::WhereY(), c.EndRow);
  EXPECT_EQ(pc::TextAttr(), c.EndAttribute);
  // Without a status line, window and screen rows coincide, so the tracked cursor must equal the
  // console's.
  EXPECT_EQ(CursorX, c.EndColumn);
  EXPECT_EQ(CursorY, c.EndRow);
}


// Parameters apply in turn: for 1;31 the attribute 0x07 gains the bright bit as 0x0F, then red
// gives 0x0C. 261 modulo 256 is 5, which takes column 1 to 6.
INSTANTIATE_TEST_SUITE_P(
    Table, AnsiSequences,
    ::testing::Values(
        AnsiCase{1, 1, 0x07, E + "[10;5H", 5, 10, 0x07},
        AnsiCase{30, 12, 0x07, E + "[H", 1, 1, 0x07},
        AnsiCase{30, 12, 0x07, E + "[0;0f", 1, 1, 0x07},
        AnsiCase{1, 1, 0x07, E + "[30;90H", 80, 25, 0x07},
        AnsiCase{78, 5, 0x07, E + "[5C", 80, 5, 0x07},
        AnsiCase{10, 5, 0x07, E + "[0C", 11, 5, 0x07},
        AnsiCase{2, 5, 0x07, E + "[3D", 1, 5, 0x07},
        AnsiCase{4, 10, 0x07, E + "[4A", 4, 6, 0x07},
        AnsiCase{4, 1, 0x07, E + "[A", 4, 1, 0x07},
        AnsiCase{4, 10, 0x07, E + "[30B", 4, 25, 0x07},
        AnsiCase{1, 1, 0x07, E + "[1;31m", 1, 1, 0x0C},
        AnsiCase{1, 1, 0x1E, E + "[0m", 1, 1, 0x07},
        AnsiCase{1, 1, 0x1E, E + "[m", 1, 1, 0x1E},
        // Only the first ten parameter characters are kept: the 31 is lost.
        AnsiCase{1, 1, 0x1E, E + "[0;0;0;0;0;31m", 1, 1, 0x07},
        AnsiCase{1, 1, 0x07, E + "[0;1;44m", 1, 1, 0x1F},
        AnsiCase{1, 1, 0x07, E + "[5m", 1, 1, 0x87},
        AnsiCase{1, 1, 0x9E, E + "[7m", 1, 1, 0xE1},
        AnsiCase{1, 1, 0x07, E + "[33;46m", 1, 1, 0x36},
        AnsiCase{1, 1, 0x0F, E + "[34m", 1, 1, 0x09},
        AnsiCase{1, 1, 0x07, E + "[2;99m", 1, 1, 0x07},
        // Parameters count modulo 256; past 32 bits they hold at the top.
        AnsiCase{1, 1, 0x07, E + "[286m", 1, 1, 0x00},
        AnsiCase{1, 1, 0x07, E + "[4294967326m", 1, 1, 0x07},
        AnsiCase{1, 1, 0x07, E + "[261C", 6, 1, 0x07},
        // Escapes that are no control sequence show neither character.
        AnsiCase{1, 1, 0x07, E + "xA", 2, 1, 0x07},
        AnsiCase{1, 1, 0x07, E + "[5Z", 1, 1, 0x07},
        AnsiCase{5, 5, 0x07, E + "[s" + "abc" + E + "[20;30H" + E + "[u", 5, 5, 0x07}));

TEST_F(TermTest, ClearSequencesClearTheWindowAndResetTheTrackedCursor) {
  struct Case {
    std::string Text;
    bool Clears;
  };
  // A 2 clears wherever it stands in the list, while an empty list does nothing.
  const Case cases[] = {{E + "[2J", true}, {"\f", true}, {E + "[1;2J", true},
                        {E + "[J", false}, {E + "[1J", false}};
  for (bool statusLine : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Text + (statusLine ? " with status line" : ""));
      ResetDoor();
      if (statusLine) ShowStatusLine();
      pc::GotoXY(3, 8);
      pc::Write("old");
      WritePlain(c.Text);
      int textTop = statusLine ? 3 : 1;
      // Window row 8 is screen row 8, or 10 below the two status rows.
      EXPECT_EQ(Row(textTop + 7), c.Clears ? "" : "  old");
      if (c.Clears) {
        EXPECT_EQ(CursorX, 1);
        EXPECT_EQ(CursorY, textTop);
      }
    }
  }
}

TEST_F(TermTest, ClearToEndOfLineKeepsTheTextBeforeTheCursor) {
  pc::Write("abcdef");
  // Three columns back from 7 is 4; K ignores its parameter, so 2 still erases only from the
  // cursor on.
  WritePlain(E + "[3D" + E + "[2K");
  EXPECT_EQ(Row(1), "abc");
  EXPECT_EQ(pc::WhereX(), 4);
}

TEST_F(TermTest, ASequenceSplitAcrossWritesStillActs) {
  WritePlain(E);
  WritePlain("[1");
  WritePlain(";31mX");
  EXPECT_EQ(Row(1), "X");
  EXPECT_EQ(pc::testing::ScreenAttr(1, 1), 0x0C);
}

TEST_F(TermTest, NoLocalAnsiColourSwallowsColoursLocallyButNotForTheCaller) {
  NodeConfig.NoLocalAnsiColour = 1;
  StartCapture();
  WritePlain(E + "[1;33mY");
  EXPECT_EQ(pc::TextAttr(), 0x07);
  EXPECT_EQ(Row(1), "Y");
  EXPECT_EQ(Sent(), E + "[1;33mY");
}

TEST_F(TermTest, MovesBelowTheWindowAreIgnoredWithTheStatusLine) {
  ShowStatusLine();
  pc::GotoXY(7, 4);
  // Row 25 passes the clamp but lies outside the 23-row window, so the console stays put; window
  // row 4 is screen row 6.
  WritePlain(E + "[25;1H");
  EXPECT_EQ(pc::WhereX(), 7);
  EXPECT_EQ(pc::WhereY(), 4);
  EXPECT_EQ(CursorY, 6);
  WritePlain(E + "[23;2H");
  EXPECT_EQ(CursorX, 2);
  EXPECT_EQ(CursorY, 25);
}

}  // namespace
}  // namespace term_test

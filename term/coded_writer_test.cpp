#include "term/coded_writer.h"

#include "term/test_term.h"

namespace term_test {
namespace {

struct ColourCase {
  const char* Mode;
  std::string Text;
  std::string Sent;
  uint8_t Attribute;
  std::string Shown;
};

class ColourCodes : public TermTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourCodes, SendSequencesAndSetLocalColours) {
  const ColourCase& c = GetParam();
  GraphicsMode = c.Mode;
  StartCapture();
  WriteCoded(c.Text);
  EXPECT_EQ(Sent(), c.Sent);
  EXPECT_EQ(pc::TextAttr(), c.Attribute);
  EXPECT_EQ(Row(1), c.Shown);
  EXPECT_EQ(VisibleCount, c.Shown.size());
}


INSTANTIATE_TEST_SUITE_P(
    Table, ColourCodes,
    ::testing::Values(
        ColourCase{"ANS", "@X07Hi", E + "[0m" + E + "[37mHi", 0x07, "Hi"},
        // The background is sent again only when it changes.
        ColourCase{"ANS", "@X07a@X07b", E + "[0m" + E + "[37ma" + E + "[37mb", 0x07, "ab"},
        // A bright foreground forces the next background out again.
        ColourCase{"ANS", "@X0Fa@X07b", E + "[0m" + E + "[0;1ma" + E + "[0m" + E + "[37mb", 0x07, "ab"},
        ColourCase{"ANS", "@X08a@X07", E + "[0m" + E + "[1;30ma" + E + "[0m" + E + "[37m", 0x07, "a"},
        ColourCase{"ANS", "@X19a@X17", E + "[0;34;44m" + E + "[1;34ma" + E + "[0;34;44m" + E + "[37m", 0x17, "a"},
        ColourCase{"ANS", "@X4C", E + "[0;34;41m" + E + "[1;31m", 0x4C, ""},
        // Lower-case x acts; a lower-case foreground letter is no foreground.
        ColourCase{"ANS", "@x1Ea", E + "[0;34;44m" + E + "[1;33ma", 0x1E, "a"},
        ColourCase{"ANS", "@X1ea", E + "[0;34;44ma", 0x17, "a"},
        // Invalid halves do nothing, but the code still takes four characters.
        ColourCase{"ANS", "@X9Za", "a", 0x07, "a"},
        ColourCase{"ANS", "@X8Ba", E + "[1;36ma", 0x0B, "a"},
        ColourCase{"ASC", "@X0Ea", "a", 0x07, "a"},
        ColourCase{"ASC", "@X4Cb@x17", "b", 0x07, "b"},
        // A code cut off by the end of the text shows nothing; a background
        // digit that is there still acts.
        ColourCase{"ANS", "ab@X", "ab", 0x07, "ab"},
        ColourCase{"ANS", "ab@X1", "ab" + E + "[0;34;44m", 0x17, "ab"},
        ColourCase{"ANS", "ab@", "ab@", 0x07, "ab@"},
        // An escape sequence in coded text reaches the caller unchanged and is
        // drawn locally as its raw characters.
        ColourCase{"ANS", E + "[2Jx", E + "[2Jx", 0x07, E + "[2Jx"}));

TEST_F(TermTest, VisibleTextTakesTheCurrentAttributeAndTheCursorEndsVisibleAtTheTrackedPosition) {
  WriteCoded("@X1Ea@X47b");
  EXPECT_EQ(pc::testing::ScreenAttr(1, 1), 0x1E);
  EXPECT_EQ(pc::testing::ScreenAttr(1, 2), 0x47);
  EXPECT_EQ(CursorX, 3);
  EXPECT_EQ(CursorY, 1);
  EXPECT_EQ(pc::CursorRow(), 0);
  EXPECT_EQ(pc::CursorColumn(), 2);
  EXPECT_TRUE(pc::CursorVisible());
}

struct WordCase {
  std::string Text;
  std::string Shown;
};

class WordCodes : public TermTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordCodes, AreShownUpperCasedUpToTheNextAtOrSpace) {
  StartCapture();
  WriteCoded(GetParam().Text);
  EXPECT_EQ(Row(1), GetParam().Shown);
  EXPECT_EQ(Sent(), GetParam().Shown);
  EXPECT_EQ(VisibleCount, GetParam().Shown.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordCodes,
    ::testing::Values(WordCase{"mail me@home.net now", "mail me@HOME.NET now"},
                      WordCase{"x@abc:b more", "x@ABC@more"},
                      WordCase{"x@Abc:A@y", "x@ABC@y"},
                      // Cut at the first colon, whichever colon holds the A or B.
                      WordCase{"@a:x:b@", "@A@"},
                      WordCase{"@a:x@", "@A:X@"},
                      WordCase{"a@@b", "a@@b"},
                      WordCase{"end @cls", "end @CLS"}));

TEST_F(TermTest, ClsClearsBothScreensInAnyCaseAndPutsTheCursorAtTheTextTop) {
  for (bool statusLine : {false, true}) {
    SCOPED_TRACE(statusLine);
    ResetDoor();
    if (statusLine) ShowStatusLine();
    pc::GotoXY(1, 10);
    pc::Write("old text");
    CursorX = 9;
    CursorY = 12;
    StartCapture();
    GraphicsMode = "ASC";  // clearing does not depend on the mode
    WriteCoded("@cLs@new");
    EXPECT_EQ(Sent(), E + "[2J" + E + "[Hnew");
    int top = statusLine ? 3 : 1;
    EXPECT_EQ(Row(top), "new");
    EXPECT_EQ(Row(statusLine ? 12 : 10), "");
    EXPECT_EQ(CursorX, 4);
    EXPECT_EQ(CursorY, top);
    EXPECT_EQ(VisibleCount, 3);
  }
}

TEST_F(TermTest, TextPastColumn80ContinuesOnTheNextRow) {
  WriteCoded(std::string(80, 'a') + "bcdef");
  EXPECT_EQ(Row(1), std::string(80, 'a'));
  EXPECT_EQ(Row(2), "bcdef");
  EXPECT_EQ(CursorX, 6);
  EXPECT_EQ(CursorY, 2);
}

TEST_F(TermTest, PassingTheLastRowScrollsOnceAndKeepsTheCursorOnIt) {
  struct Case {
    int StartRow;
    std::string Text;
    std::string Row23, Row24, Row25;
    int EndColumn;
  };
  const Case cases[] = {
      {25, std::string(80, 'a') + "b", "", std::string(80, 'a'), "b", 2},
      {25, "x\r\n", "", "x", "", 1},
      {24, "one\r\ntwo\r\nthree", "one", "two", "three", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    ResetDoor();
    CursorY = c.StartRow;
    pc::GotoXY(1, c.StartRow);  // where the last call left the shared cursor
    WriteCoded(c.Text);
    EXPECT_EQ(Row(23), c.Row23);
    EXPECT_EQ(Row(24), c.Row24);
    EXPECT_EQ(Row(25), c.Row25);
    EXPECT_EQ(CursorY, 25);
    EXPECT_EQ(CursorX, c.EndColumn);
  }
}

TEST_F(TermTest, ScrollingWithTheStatusLineLeavesItsRowsAlone) {
  ShowStatusLine();
  pc::StoreVideoWord(pc::ColourSegment, 0, 0x1E00 | 'S');
  CursorY = 25;
  pc::GotoXY(1, 23);
  WriteCoded("last\r\n");
  EXPECT_EQ(pc::testing::ScreenChar(1, 1), 'S');
  EXPECT_EQ(Row(24), "last");
  EXPECT_EQ(CursorY, 25);
}

TEST_F(TermTest, BackspaceLineFeedAndCarriageReturnOnTheLocalScreen) {
  StartCapture();
  pc::Write("Q");
  WriteCoded("\b");  // at column 1: blanks it and stays there
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(CursorX, 1);
  WriteCoded("ab\bc\nd\re");
  EXPECT_EQ(Sent(), "\bab\bc\nd\re");  // one byte per backspace in the capture
  EXPECT_EQ(Row(1), "acd");
  EXPECT_EQ(Row(2), "e");
  EXPECT_EQ(CursorX, 2);
  EXPECT_EQ(CursorY, 2);
}

TEST_F(TermTest, CodedLineEndsWithCrLfCutAt255Bytes) {
  StartCapture();
  WriteCodedLine("abc");
  EXPECT_EQ(Sent(), "abc\r\n");
  EXPECT_EQ(CursorY, 2);
  WriteCodedLine(std::string(254, 'x'));
  EXPECT_EQ(Sent(), std::string(254, 'x') + "\r");
}

}  // namespace
}  // namespace term_test

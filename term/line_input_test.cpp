/*
 * Runs ReadLine over keys typed locally or sent by the caller, and compares the line it returns
 * with the bytes echoed, since an edit must change both alike. Keys pass from WaitKey to EditLine
 * until Enter or a sysop interruption ends the loop.
 */
#include "term/line_input.h"

#include "pc/keystrokes.h"
#include "pc/testing/client_keys.h"
#include "term/test_term.h"

namespace term_test {
namespace {

// Typed goes in at the local keyboard; Sent is the full echo, rubouts and line end included.
struct LineCase {
  uint8_t MaxLen;
  std::string Typed;
  std::string Line;
  std::string Sent;
};

class ReadLines : public TermTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLines, EditAndEchoUntilEnter) {
  const LineCase& c = GetParam();
  StartCapture();
  pc::testing::QueueText(c.Typed);
  EXPECT_EQ(ReadLine(c.MaxLen), c.Line);
  EXPECT_EQ(Sent(), c.Sent);
  EXPECT_EQ(Row(1), c.Line);
  EXPECT_EQ(CursorX, 1);
  EXPECT_EQ(CursorY, 2);
}

// Steps back, blanks the character and steps back again, because a backspace alone moves the
// cursor without erasing.
const std::string Rubout = "\b \b";

// With a limit of 3, the "d" of "abcd" is refused without an echo, so two backspaces take "c" and
// "b" and the line ends as "axy". Key 24 rubs out the whole line, five characters here. The
// literal before "a" is split because a hexadecimal escape would take the "a" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadLines,
    ::testing::Values(LineCase{1, "23\r", "2", "2\r\n"}, LineCase{60, "\r", "", "\r\n"},
                      LineCase{60, "\b\r", "", "\r\n"},  // backspace on an empty line writes nothing
                      LineCase{60, "ab\bc\r", "ac", "ab" + Rubout + "c\r\n"},
                      LineCase{60, "abcde\x18xy\r", "xy",
                               "abcde" + Rubout + Rubout + Rubout + Rubout + Rubout + "xy\r\n"},
                      LineCase{3, "abcd\b\bxy\r", "axy", "abc" + Rubout + Rubout + "xy\r\n"},
                      LineCase{0, "xyz\r", "", "\r\n"},
                      LineCase{60, "Ab\x7f\x80\xff\r", "A\x80\xff", "Ab" + Rubout + "\x80\xff\r\n"},
                      LineCase{60, "\x7f\x7f" "a\r", "a", "a\r\n"},  // DEL erases as backspace does
                      LineCase{60, "a\x1b\tb\x01\x1a\r", "ab", "ab\r\n"}));

// Cursor keys reach EditLine as 27 from the caller and 0 from the sysop, both below 32 and neither
// an editing key.
TEST_F(TermTest, EscapeAndCursorKeysFromEitherSideChangeNothing) {
  ConnectCaller();
  StartCapture();
  Caller.Send(E + "[D");
  Caller.Send("x", 20);
  Caller.Send(E + "[A", 30);
  Caller.Send("\r", 40);
  pc::testing::QueueKey(pc::testing::ExtendedKey(0x4B));
  pc::testing::QueueKey(0x011B);
  EXPECT_EQ(ReadLine(60), "x");
  EXPECT_EQ(Sent(), "x\r\n");
}

// Every terminal's keys in a line of text, sent whole and a byte a tick:
// Backspace and Delete take a character back, any other key leaves nothing.
TEST_F(TermTest, EveryTerminalsKeysInLineInput) {
  for (const pc::testing::ClientKey& key : pc::testing::ClientKeys()) {
    for (uint32_t apart : {0u, 1u}) {
      SCOPED_TRACE(key.Name() + (apart ? " byte by byte" : " whole"));
      ResetDoor();
      ConnectCaller();
      StartCapture();
      Caller.Send("ab");
      for (size_t i = 0; i < key.Bytes.size(); ++i) Caller.Send(key.Bytes.substr(i, 1), 1 + apart * uint32_t(i));
      // Comes well after the key, since a "c" close behind a lone ESC would be read as part of its
      // sequence and lost.
      Caller.Send("c\r", 12);
      EXPECT_EQ(ReadLine(60), key.Erases() ? "ac" : "abc");
      EXPECT_EQ(Sent(), key.Erases() ? "ab" + Rubout + "c\r\n" : "abc\r\n");
    }
  }
}

// GetKey answers 0 for this key; ReadLine recognises its scan code and passes 127 to EditLine.
TEST_F(TermTest, TheSysopsDeleteErasesAsTheCallersDoes) {
  StartCapture();
  pc::testing::QueueText("ab");
  pc::testing::QueueKey(pc::testing::ExtendedKey(pc::ScanCodeOf(pc::KeyDelete)));
  pc::testing::QueueText("c\r");
  EXPECT_EQ(ReadLine(60), "ac");
}

TEST_F(TermTest, AMacroDuringInputReturnsTheTextSoFarWithoutALineEnd) {
  GraphicsMode = "ASC";
  NodeConfig.SysopMacros[3].Assign(" [macro]");
  StartCapture();
  pc::testing::QueueText("ab");
  // 0x57 less 0x54 picks macro 3.
  pc::testing::QueueKey(pc::testing::ExtendedKey(0x57));
  pc::testing::QueueText("cd\r");
  EXPECT_EQ(ReadLine(60), "ab");
  EXPECT_EQ(Sent(), "ab [macro]");
  EXPECT_EQ(GetKey(), 'c');  // the keys after the macro are left for the next input
}

}  // namespace
}  // namespace term_test

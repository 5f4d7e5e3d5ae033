#include "term/output.h"

#include "term/test_term.h"

namespace term_test {
namespace {

std::string Erasures(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "\b \b";
  return text;
}

TEST_F(TermTest, LocalLoginSendsNothingToThePortButStillCaptures) {
  ConnectCaller();
  DoorInfo.LocalLogin = 1;
  StartCapture();
  SendRemote("hello");
  EXPECT_EQ(Caller.Received, "");
  EXPECT_EQ(Sent(), "hello");
}

TEST_F(TermTest, TheCallerGetsEachBackspaceAsThreeBytesTheCaptureAsOne) {
  ConnectCaller();
  StartCapture();
  WriteCoded("@X07a\bb");
  EXPECT_EQ(Caller.Received, E + "[0m" + E + "[37ma\b \bb");
  EXPECT_EQ(Sent(), E + "[0m" + E + "[37ma\bb");
}

TEST_F(TermTest, AFullOutputRingIsWaitedForAtMostOnceInVainPerText) {
  struct Case {
    uint32_t FullForTicks;
    uint32_t MinTicks, MaxTicks;
  };
  // A caller who stopped reading: one wait of 100 ticks, not one per byte.
  // A caller who reads again: the wait ends when the ring has room.
  const Case cases[] = {{UINT32_MAX, 100, 110}, {10, 10, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FullForTicks);
    ResetDoor();
    ConnectCaller();
    uint32_t start = pc::ReadBiosTicks();
    Caller.RingFullUntilTick = c.FullForTicks == UINT32_MAX ? UINT32_MAX : start + c.FullForTicks;
    SendRemote("abcd");
    uint32_t took = pc::ReadBiosTicks() - start;
    EXPECT_GE(took, c.MinTicks);
    EXPECT_LE(took, c.MaxTicks);
    EXPECT_EQ(Caller.Received, "abcd");  // every byte is handed to the port
  }
}

// After one wait in vain, neither later texts nor the shutdown wait for the
// caller again, so the sysop's Alt-X acts at once; once the ring has
// drained, a full ring is waited for again.
TEST_F(TermTest, ACallerWhoStopsReadingCostsOneWaitUntilTheRingDrains) {
  ConnectCaller();
  Caller.RingFullUntilTick = UINT32_MAX;
  SendRemote("first");
  uint32_t start = pc::ReadBiosTicks();
  SendRemote("second");
  WriteCoded("@X0A" + std::string(200, '*'));
  EXPECT_LE(pc::ReadBiosTicks() - start, 1u);
  pc::testing::QueueKey(pc::testing::ExtendedKey(0x2D));  // Alt-X
  EXPECT_EQ(pc::testing::RunToEnd([] { GetKey(); }), 0);
  EXPECT_LE(pc::ReadBiosTicks() - start, 2u);
  EXPECT_EQ(WrittenDoorFile().TimeLimit, 3595);  // the one wait in vain took 5 seconds

  ResetDoor();
  ConnectCaller();
  Caller.RingFullUntilTick = UINT32_MAX;
  SendRemote("stalls");
  Caller.RingFullUntilTick = pc::ReadBiosTicks();  // the caller reads it all
  SendRemote("drained");
  EXPECT_FALSE(CallerStalled);
  start = pc::ReadBiosTicks();
  Caller.RingFullUntilTick = start + 10;
  SendRemote("slow");
  EXPECT_GE(pc::ReadBiosTicks() - start, 10u);
  EXPECT_EQ(Caller.Received, "stallsdrainedslow");
}

TEST_F(TermTest, PlainLineMovesBothCursorsToTheNextLine) {
  for (bool statusLine : {false, true}) {
    SCOPED_TRACE(statusLine);
    ResetDoor();
    if (statusLine) ShowStatusLine();
    StartCapture();
    WritePlain("abc");
    EXPECT_EQ(CursorX, 4);
    WritePlainLine("");
    EXPECT_EQ(Sent(), "abc\r\n");
    EXPECT_EQ(CursorX, 1);
    EXPECT_EQ(CursorY, statusLine ? 4 : 2);
    EXPECT_EQ(Row(statusLine ? 3 : 1), "abc");
  }
}

TEST_F(TermTest, PlainClearSequenceClearsTheLocalWindowAndReachesTheCaller) {
  StartCapture();
  pc::Write("old");
  WritePlain(E + "[2Jnew");
  EXPECT_EQ(Row(1), "new");
  EXPECT_EQ(Sent(), E + "[2Jnew");
}

TEST_F(TermTest, EraseCharsRubsOutOnBothScreens) {
  ConnectCaller();
  StartCapture();
  WritePlain("abcde");
  Caller.Received.clear();
  Sent();
  EraseChars(3);
  EXPECT_EQ(Row(1), "ab");
  EXPECT_EQ(CursorX, 3);
  EXPECT_EQ(Sent(), Erasures(3));
  EXPECT_EQ(Caller.Received, "\b \b \b \b" "\b \b \b \b" "\b \b \b \b");  // seven bytes each

  pc::GotoXY(10, 1);  // the console moved on its own: 0 only re-reads the column
  EraseChars(0);
  EXPECT_EQ(CursorX, 10);
  EXPECT_EQ(Sent(), "");
}

const std::string PromptSent = E + "[0m" + E + "[32m(" + E + "[33mPause" + E + "[32m)" + E + "[34m..." + E +
                               "[32mSpace to Resume" + E + "[33m:" + E + "[37m ";

TEST_F(TermTest, PauseWaitsForEnterOrSpaceAndErasesItsPrompt) {
  for (const char* end : {"\r", " "}) {
    ResetDoor();
    StartCapture();
    pc::testing::QueueText(std::string("xq") + E + end + "z");
    Pause();
    EXPECT_EQ(Sent(), PromptSent + Erasures(27));  // the other keys are not echoed
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(pc::ReadKey(), 'z');
  }
}

TEST_F(TermTest, SysopMacroEndsThePauseAfterItsText) {
  NodeConfig.SysopMacros[0].Assign("@X0AHi!");
  StartCapture();
  pc::testing::QueueKey(pc::testing::ExtendedKey(0x54));
  Pause();
  std::string withMacro = PromptSent + E + "[1;32mHi!";
  EXPECT_EQ(Sent().substr(0, withMacro.size()), withMacro);
  EXPECT_TRUE(KeyInterrupted);
}

TEST_F(TermTest, PauseByteInCodedTextRunsThePauseAndIsNeverSent) {
  StartCapture();
  pc::testing::QueueText("\r");
  GraphicsMode = "ASC";
  WriteCoded("a\x01" "b");
  EXPECT_EQ(Sent(), "a(Pause)...Space to Resume: " + Erasures(27) + "b");
  EXPECT_EQ(Row(1), "ab");
  EXPECT_TRUE(pc::CursorVisible());
}

}  // namespace
}  // namespace term_test

/*
 * Drives GetKey and WaitKey with bytes scheduled on the caller's line and keystrokes queued at the
 * local keyboard, then checks the key answered, the key flags, and what reached the line, the
 * screen, the capture file and the door file. One GetKey reads the caller, then the local
 * keyboard, runs a sysop key and ends with the time checks, so a single poll can show a key's
 * whole effect. Long waits are mostly imitated by moving the session clock's tick fields back, and
 * loops whose cases can end the door call ResetDoor first.
 */
#include "term/keys.h"

#include "pc/keystrokes.h"
#include "session/door_time.h"
#include "term/test_term.h"

namespace term_test {
namespace {

using pc::testing::ExtendedKey;
using pc::testing::QueueKey;
using pc::testing::QueueText;

// The extended key the last poll noted, by name (the cursor keys, with a
// space after), or its scan code.
std::string Flags() {
  // Delete is not in this table, so it comes out as its number: "scan 83" for 0x53.
  const struct {
    uint16_t Key;
    const char* Name;
  } names[] = {{pc::KeyUp, "Up "},     {pc::KeyDown, "Down "}, {pc::KeyLeft, "Left "},
               {pc::KeyRight, "Right "}, {pc::KeyHome, "Home "}, {pc::KeyEnd, "End "}};
  if (KeyScanCode == 0) return "";
  for (const auto& n : names)
    if (pc::ScanCodeOf(n.Key) == KeyScanCode) return n.Name;
  return "scan " + std::to_string(KeyScanCode);
}

// The poll also runs the sysop key and the time checks. An extended key is answered as 0, so its
// effect has to be read from KeyScanCode or from the state it changed.
uint8_t Press(uint16_t keystroke) {
  QueueKey(keystroke);
  return GetKey();
}

struct CallerKeyCase {
  std::string First;
  std::string Later;     // arrives after the delay
  uint32_t DelayTicks;
  std::string Flags;
  uint8_t NextKey;       // what the following poll returns
};

class CallerKeys : public TermTest, public ::testing::WithParamInterface<CallerKeyCase> {};

// The rows pin the time a sequence may take: a rest that comes 8 ticks after "ESC [1" still joins
// it and gives Left, while a "~" 12 ticks later is a key of its own. ESC with an unknown follower,
// as in "ESC xy", swallows the "x" and leaves "y" for the next poll.
TEST_P(CallerKeys, AnEscapeSequenceIsOneKeyReadForABoundedTime) {
  const CallerKeyCase& c = GetParam();
  ConnectCaller();
  Caller.Send(c.First);
  Caller.Send(c.Later, c.DelayTicks);
  uint32_t start = pc::ReadBiosTicks();
  EXPECT_EQ(GetKey(), 27);
  EXPECT_EQ(Flags(), c.Flags);
  EXPECT_FALSE(LastKeyLocal);
  EXPECT_LE(pc::ReadBiosTicks() - start, 12u);
  // Spins until the next byte still on its way has reached its tick; without this the second poll
  // could find the line empty and answer 0 where the late byte is expected.
  while (!Caller.Incoming.empty() && Caller.Incoming.front().Tick > pc::ReadBiosTicks()) {
  }
  EXPECT_EQ(GetKey(), c.NextKey);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallerKeys,
    ::testing::Values(CallerKeyCase{E + "[A", "", 0, "Up ", 0}, CallerKeyCase{E + "[B", "", 0, "Down ", 0},
                      CallerKeyCase{E + "[C", "", 0, "Right ", 0}, CallerKeyCase{E + "[D", "", 0, "Left ", 0},
                      CallerKeyCase{E + "[H", "", 0, "Home ", 0}, CallerKeyCase{E + "[K", "", 0, "End ", 0},
                      CallerKeyCase{E + "xy", "", 0, "", 'y'}, CallerKeyCase{E + "[Z", "", 0, "", 0},
                      CallerKeyCase{E, "[A", 5, "Up ", 0},
                      CallerKeyCase{E + "[3~", "", 0, "scan 83", 0}, CallerKeyCase{E + "[1;5D", "", 0, "Left ", 0},
                      CallerKeyCase{E + "[1", ";5D", 8, "Left ", 0}, CallerKeyCase{E + "[15~x", "", 0, "scan 63", 'x'},
                      // A lone ESC: the wait gives up; what came of a sequence is dropped.
                      CallerKeyCase{E, "", 0, "", 0}, CallerKeyCase{E + "[", "A", 30, "", 'A'},
                      CallerKeyCase{E + "[1", "~", 12, "", '~'}));

// A sequence that never ends holds the poll for its time and no longer;
// what follows of it is dropped while it goes on, and a key typed after a
// pause is read.
TEST_F(TermTest, ASequenceWithoutEndIsCutAtItsTime) {
  ConnectCaller();
  Caller.Send(E + "[");
  // One byte a tick leaves no pause long enough to end the dropping, so the digits after the cut
  // never become keys. The gap from tick 99 to the "x" at 130 is long enough.
  for (uint32_t tick = 0; tick < 100; ++tick) Caller.Send("1", tick);
  Caller.Send("x", 130);
  const uint32_t start = pc::ReadBiosTicks();
  EXPECT_EQ(GetKey(), 27);
  EXPECT_EQ(Flags(), "");
  EXPECT_LE(pc::ReadBiosTicks() - start, 12u);
  std::string keys;
  // The poll count is bounded so that a reader that stops taking bytes fails the test instead of
  // hanging it.
  for (int poll = 0; poll < 1000 && !Caller.Incoming.empty(); ++poll)
    if (const uint8_t key = WaitKey(); key != 0) keys += static_cast<char>(key);
  EXPECT_EQ(keys, "x");
}

TEST_F(TermTest, LostCarrierEndsTheDoorAtThePollAndDuringTheEscapeWait) {
  for (bool duringWait : {false, true}) {
    SCOPED_TRACE(duringWait);
    ResetDoor();
    ConnectCaller();
    if (duringWait) {
      Caller.Send(E);
      // Three ticks is well inside the time a lone ESC is waited on, so the loss falls within
      // ReadCallerKey, which checks the carrier on each round while a sequence is pending. In the
      // other case GetKey's own check finds it before a byte is read.
      Caller.CarrierLostAtTick = pc::ReadBiosTicks() + 3;
    } else {
      Caller.Carrier = false;
    }
    EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
    EXPECT_EQ(DoorInfo.CarrierLost, 1);
    EXPECT_EQ(WrittenDoorFile().CarrierLost, 1);
    EXPECT_EQ(DoorPort, nullptr);  // the port was closed
  }
}

// The caller's byte is read first and then overwritten by the local key, so the "c" is lost, not
// kept for later: the next poll answers "d".
TEST_F(TermTest, ALocalKeyWinsOverTheCallersByteInTheSamePoll) {
  ConnectCaller();
  Caller.Send("c");
  EXPECT_EQ(Press('l'), 'l');
  EXPECT_TRUE(LastKeyLocal);
  Caller.Send("d");
  EXPECT_EQ(GetKey(), 'd');
  EXPECT_FALSE(LastKeyLocal);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_FALSE(LastKeyLocal);  // a poll that read nothing leaves it
}

// A local cursor key is answered as 0 with its scan code noted, where the caller's is answered as
// 27. 0x3C is extended but no cursor key, so it notes nothing, and ESC outside a chat is an
// ordinary key that does not interrupt.
TEST_F(TermTest, LocalKeysAndDirectionFlags) {
  struct Case {
    uint16_t Keystroke;
    uint8_t Key;
    std::string Flags;
  };
  const Case cases[] = {
      {ExtendedKey(0x48), 0, "Up "},   {ExtendedKey(0x50), 0, "Down "}, {ExtendedKey(0x4B), 0, "Left "},
      {ExtendedKey(0x4D), 0, "Right "}, {ExtendedKey(0x47), 0, "Home "}, {ExtendedKey(0x4F), 0, "End "},
      {ExtendedKey(0x3C), 0, ""},       {0x011B, 27, ""},                {0x1C0D, 13, ""},
      {0x1E61, 'a', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keystroke);
    EXPECT_EQ(Press(c.Keystroke), c.Key);
    EXPECT_EQ(Flags(), c.Flags);
    EXPECT_FALSE(KeyInterrupted);
  }
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(Flags(), "");  // cleared by the next poll
}

// The warning is due at 120 seconds left, not at 121. PgUp runs before the time checks of its
// poll, so the 420 seconds rearm the warning at once; moving the start back 300 seconds then
// leaves 120 again. Sent answers just what was written since it was last asked, so each comparison
// sees one warning.
TEST_F(TermTest, TwoMinuteWarningComesOnceAndAgainAfterPgUp) {
  const std::string warning = "\r\nWarning only 2 minutes left!!!\r\n\n";
  GraphicsMode = "ASC";
  StartCapture();
  DoorInfo.TimeLimit = 121;
  GetKey();
  EXPECT_EQ(Sent(), "");
  DoorInfo.TimeLimit = 120;
  GetKey();
  GetKey();
  EXPECT_EQ(Sent(), warning);
  EXPECT_EQ(Press(ExtendedKey(0x49)), 0);  // PgUp: 300 seconds more
  EXPECT_EQ(int32_t{DoorInfo.TimeLimit}, 420);
  EXPECT_FALSE(SessionClock.WarningShown);
  SessionClock.StartTicks -= TicksFor(300);  // five minutes later
  SessionClock.LastActivityTicks = pc::ReadBiosTicks();
  GetKey();
  GetKey();
  EXPECT_EQ(Sent(), warning);
}

// The limit starts at 3600 seconds and each key moves it by 300: 3900 / 60 draws 65 minutes, and
// two steps down give 3300 / 60 = 55.
TEST_F(TermTest, PgUpAndPgDnRedrawTheTimeLeft) {
  ShowStatusLine();
  Press(ExtendedKey(0x49));
  EXPECT_EQ(int32_t{DoorInfo.TimeLimit}, 3900);
  EXPECT_EQ(Row(1).substr(42, 8), "Left: 65");
  Press(ExtendedKey(0x51));
  Press(ExtendedKey(0x51));
  EXPECT_EQ(int32_t{DoorInfo.TimeLimit}, 3300);
  EXPECT_EQ(Row(1).substr(42, 8), "Left: 55");
  DoorInfo.TimeLimit = INT32_MAX - 100;
  Press(ExtendedKey(0x49));
  EXPECT_EQ(int32_t{DoorInfo.TimeLimit}, INT32_MAX);  // held at the top, not wrapped round
}

// 200 - 300 leaves -100, which the time check at the end of the same GetKey sees as used up. The
// range accepts one second less.
TEST_F(TermTest, PgDnWithLessThanFiveMinutesLeftEndsTheDoorInTheSamePoll) {
  DoorInfo.TimeLimit = 200;
  EXPECT_EQ(ExitCodeOf([] { Press(ExtendedKey(0x51)); }), 0);
  int32_t written = WrittenDoorFile().TimeLimit;
  EXPECT_LE(written, -100);
  EXPECT_GE(written, -101);
}

// At 18.2 ticks a second, 300 seconds are 5460 ticks. An ordinary key is noted as activity before
// the check and saves the door even on that tick; a sysop key is answered as 0, which GetKey does
// not count as activity.
TEST_F(TermTest, InactivityEndsTheDoorAfter300SecondsWithoutAKey) {
  struct Case {
    uint32_t IdleTicks;
    uint16_t Keystroke;  // 0: none
    bool Ends;
  };
  const Case cases[] = {
      {5459, 0, false},
      {5460, 0, true},
      {5460, 0x1E61, false},           // an ordinary key is activity
      {5460, ExtendedKey(0x1F), true},  // a sysop key is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.IdleTicks);
    SCOPED_TRACE(c.Keystroke);
    ResetDoor();
    // The first case is one tick short of the limit, so a tick passing before the poll would end
    // the door and fail it.
    FreshTick();
    SessionClock.LastActivityTicks = pc::ReadBiosTicks() - c.IdleTicks;
    if (c.Keystroke != 0) QueueKey(c.Keystroke);
    EXPECT_EQ(ExitCodeOf([] { GetKey(); }), c.Ends ? 0 : -1);
    EXPECT_EQ(std::filesystem::exists(DoorFileHostPath()), c.Ends);
  }
}

// A second is 18.2 ticks, so 19 is the first whole count past it. With the status line off nothing
// is drawn, yet the refresh tick still moves on.
TEST_F(TermTest, StatusTimeIsRefreshedOnceASecond) {
  struct Case {
    uint32_t TicksSince;
    bool StatusLine;
    bool Refreshed;
  };
  const Case cases[] = {{18, true, false}, {19, true, true}, {19, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.TicksSince);
    ResetDoor();
    if (c.StatusLine) ShowStatusLine();
    FreshTick();
    uint32_t now = pc::ReadBiosTicks();
    SessionClock.StatusRefreshTicks = now - c.TicksSince;
    GetKey();
    EXPECT_EQ(SessionClock.StatusRefreshTicks, c.Refreshed ? now : now - c.TicksSince);
    EXPECT_EQ(Row(1).substr(0, 48), c.Refreshed && c.StatusLine ? std::string(42, ' ') + "Left: " : "");
  }
}

TEST_F(TermTest, AltXAndAltHShutTheDoorDown) {
  for (uint8_t scan : {0x2D, 0x23}) {
    SCOPED_TRACE(scan);
    ResetDoor();
    StartCapture();
    SendRemote("captured");
    QueueKey(ExtendedKey(scan));
    EXPECT_EQ(pc::testing::RunToEnd([] { GetKey(); }), 0);
    EXPECT_EQ(ReadHostFile(CaptureHostPath()), "captured");  // closed by the shutdown
    // The flag stays 1 in the door file although the shutdown has closed the capture file.
    EXPECT_EQ(WrittenDoorFile().CaptureOn, 1);
  }
}

// In "ASC" mode the colour code vanishes and just the text is sent. In "ANS" mode "@X1E" becomes
// blue background 1, then bright yellow foreground E.
TEST_F(TermTest, AltATogglesTheModeForTheNextColourCode) {
  ShowStatusLine();
  StartCapture();
  Press(ExtendedKey(0x1E));
  EXPECT_EQ(GraphicsMode, "ASC");
  EXPECT_EQ(Row(1).substr(60), "Flags:[ascQf-]");
  WriteCoded("@X1Ea");
  EXPECT_EQ(Sent(), "a");
  Press(ExtendedKey(0x1E));
  EXPECT_EQ(GraphicsMode, "ANS");
  EXPECT_EQ(Row(1).substr(60), "Flags:[AscQf-]");
  WriteCoded("@X1Eb");
  EXPECT_EQ(Sent(), E + "[0;34;44m" + E + "[1;33mb");
}

// A capital letter in the field means the flag is on. The second press of 0x2E clears that flag
// and leaves its neighbours as they were.
TEST_F(TermTest, FlagKeysToggleTheirFlagAndRedrawTheFlagsField) {
  ShowStatusLine();
  Press(ExtendedKey(0x1F));
  Press(ExtendedKey(0x2E));
  Press(ExtendedKey(0x21));
  EXPECT_EQ(Row(1).substr(60), "Flags:[ASCqF-]");
  Press(ExtendedKey(0x2E));
  EXPECT_EQ(DoorInfo.FlagS, 1);
  EXPECT_EQ(DoorInfo.FlagC, 0);
  EXPECT_EQ(DoorInfo.FlagF, 1);
  EXPECT_EQ(Row(1).substr(60), "Flags:[AScqF-]");
}

TEST_F(TermTest, AltQAppendsToAnExistingCaptureFileAndClosesItAgain) {
  ShowStatusLine();
  WriteHostFile(CaptureHostPath(), "old|");
  Press(ExtendedKey(0x10));
  EXPECT_EQ(DoorInfo.CaptureOn, 1);
  EXPECT_EQ(Row(1).substr(60), "Flags:[AscQf-]");
  SendRemote("new");
  Press(ExtendedKey(0x10));
  EXPECT_EQ(DoorInfo.CaptureOn, 0);
  EXPECT_EQ(Row(1).substr(60), "Flags:[Ascqf-]");
  SendRemote("not captured");
  EXPECT_EQ(ReadHostFile(CaptureHostPath()), "old|new");
}

// With the status line on, the window starts at screen row 3, so window row 8 is screen row 10.
// Switching it off makes the window start at row 1 and WhereY read 10; CursorY counts screen rows
// and stays 10 throughout. Column 11 is 5 plus the six letters of "marker".
TEST_F(TermTest, F10TwiceRestoresTheStatusLineWithTheCursorOverTheSameText) {
  DoorInfo.UserName.Assign("Test Caller");
  ShowStatusLine();
  DrawStatus(4);
  DrawStatus(1);
  pc::GotoXY(5, 8);  // screen row 10
  WritePlain("marker");
  Press(ExtendedKey(0x44));
  EXPECT_EQ(DoorInfo.StatusLineOn, 0);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(pc::testing::ScreenAttr(1, 1), 0x00);
  EXPECT_EQ(pc::WindowTop(), 1);
  EXPECT_EQ(pc::WhereX(), 11);
  EXPECT_EQ(pc::WhereY(), 10);
  EXPECT_EQ(CursorY, 10);
  Press(ExtendedKey(0x44));
  EXPECT_EQ(DoorInfo.StatusLineOn, 1);
  EXPECT_EQ(Row(1).substr(0, 11), "Test Caller");
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WhereX(), 11);
  EXPECT_EQ(pc::WhereY(), 8);
  EXPECT_EQ(CursorX, 11);
  EXPECT_EQ(CursorY, 10);
  EXPECT_EQ(Row(10), "    marker");
}

// The macro's index is the scan code less 0x54: 0x5D gives 9, 0x5E gives 10 and 0x67 gives 19. The
// interruption lasts until the next GetKey, which clears it on entry.
TEST_F(TermTest, MacroKeysWriteTheirTextAndInterrupt) {
  GraphicsMode = "ASC";
  for (int i = 0; i < 20; ++i) NodeConfig.SysopMacros[i].Assign("macro " + IntToText(i));
  StartCapture();
  for (auto [scan, index] : {std::pair{0x54, 0}, {0x5D, 9}, {0x5E, 10}, {0x67, 19}}) {
    SCOPED_TRACE(scan);
    EXPECT_EQ(Press(ExtendedKey(static_cast<uint8_t>(scan))), 0);
    EXPECT_TRUE(KeyInterrupted);
    EXPECT_EQ(Sent(), "macro " + IntToText(index));
    GetKey();
    EXPECT_FALSE(KeyInterrupted);
  }
}

}  // namespace
}  // namespace term_test

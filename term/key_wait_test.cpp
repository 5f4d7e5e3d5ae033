#include "term/keys.h"

#include "session/door_time.h"
#include "term/line_input.h"
#include "term/test_term.h"

namespace term_test {
namespace {

// What a waiting door leaves behind: the bytes on the caller's line, the
// screen, the door file, and the tick (from the session's start) at which
// it ended.
struct Outcome {
  std::string Line, Screen, DoorFile;
  int32_t EndTick;
  std::vector<std::string> StatusRows;  // each status row shown, with its tick
};

// The status rows as the terminal is given them to draw.
std::vector<std::string> StatusRows;
void RecordStatusRow() {
  std::string row = std::to_string(pc::ReadBiosTicks() - SessionClock.StartTicks) + " " + pc::testing::ScreenRow(1);
  if (StatusRows.empty() || StatusRows.back().substr(StatusRows.back().find(' ')) != row.substr(row.find(' ')))
    StatusRows.push_back(row);
}

struct Script {
  const char* Name;
  int32_t TimeLimit;
  bool CallerTypes;
};

class KeyWaitSleeps : public TermTest, public ::testing::WithParamInterface<Script> {
 protected:
  // The door reads lines until the time-out or inactivity ends it, with the
  // long sleeps on or off.
  Outcome Run(bool sleepThroughTicks) {
    const Script& s = GetParam();
    ResetDoor(sleepThroughTicks);
    StatusRows.clear();
    pc::ScreenObserver = RecordStatusRow;
    ShowStatusLine();
    ConnectCaller();
    DoorInfo.TimeLimit = s.TimeLimit;
    DrawStatus(1);
    if (s.CallerTypes) {
      Caller.Send("ab\r", 40);  // between two status refreshes
      Caller.Send("c", 210);     // just after the minutes left changed
      Caller.Send(E + "[A", 400);
      Caller.Send(E, 900);  // a lone ESC: the tail wait runs out
      TypeLater("x\r", 700);
      TypeLater({pc::testing::ExtendedKey(0x49)}, 1500);  // PgUp: more time, the warning again later
    }
    uint32_t start = SessionClock.StartTicks;
    EXPECT_EQ(ExitCodeOf([] {
                for (;;) ReadLine(60);
              }),
              0);
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += pc::testing::ScreenRow(row) + "\n";
    pc::ScreenObserver = nullptr;
    return {Caller.Received, screen, ReadHostFile(DoorFileHostPath()), TicksBetween(start, pc::ReadBiosTicks()),
            StatusRows};
  }
};

TEST_P(KeyWaitSleeps, SleepingThroughTicksChangesNothingTheDoorShows) {
  Outcome awake = Run(false);
  Outcome asleep = Run(true);
  EXPECT_EQ(asleep.Line, awake.Line);
  EXPECT_EQ(asleep.Screen, awake.Screen);
  EXPECT_EQ(asleep.DoorFile, awake.DoorFile);
  EXPECT_EQ(asleep.EndTick, awake.EndTick);
  EXPECT_EQ(asleep.StatusRows, awake.StatusRows);
  EXPECT_FALSE(awake.DoorFile.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, KeyWaitSleeps,
                         ::testing::Values(Script{"TimeLimitWithStatusMinutes", 185, false},
                                           Script{"KeysEscapesAndMoreTime", 130, true},
                                           Script{"Inactivity", 3600, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The checks act on their own tick, not at the end of a long sleep.
TEST_F(TermTest, TheTimeLimitWarningAndInactivityFireOnTheirTick) {
  ShowStatusLine();
  StartCapture();
  DoorInfo.TimeLimit = 130;
  DrawStatus(1);
  uint32_t start = SessionClock.StartTicks;
  // The warning comes once 10 seconds have passed.
  EXPECT_EQ(ExitCodeOf([] {
              while (!SessionClock.WarningShown) WaitKey();
            }),
            -1);
  EXPECT_EQ(TicksBetween(start, pc::ReadBiosTicks()), TicksForSeconds(10));
  EXPECT_EQ(Sent(), "\r\nWarning only 2 minutes left!!!\r\n\n");
  EXPECT_EQ(Row(1).substr(42, 8), "Left: 2 ");
  EXPECT_EQ(ExitCodeOf([] {
              for (;;) WaitKey();
            }),
            0);
  EXPECT_EQ(TicksBetween(start, pc::ReadBiosTicks()), TicksForSeconds(130));

  ResetDoor();
  start = SessionClock.LastActivityTicks;
  EXPECT_EQ(ExitCodeOf([] {
              for (;;) WaitKey();
            }),
            0);
  EXPECT_EQ(TicksBetween(start, pc::ReadBiosTicks()), TicksForSeconds(300));
}

}  // namespace
}  // namespace term_test

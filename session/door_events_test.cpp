/*
 * Checks the wording of the log events as plain strings. The functions under test get all their
 * figures as arguments, so no door, clock or port has to be started.
 */
#include "session/door_events.h"

#include <gtest/gtest.h>

namespace {

TEST(DoorEvents, StartNamesTheCallerTheLineAndTheTime) {
  EXPECT_EQ(StartEvent("Demo Caller", CallerLineText(true, 1, ""), 3600), "start: Demo Caller, local, 60 min left");
  // 119 seconds count as one whole minute: minutes are cut, not rounded.
  EXPECT_EQ(StartEvent("Ann", CallerLineText(false, 2, "telnet on fd 5"), 119),
            "start: Ann, COM2 (telnet on fd 5), 1 min left");
  EXPECT_EQ(CallerLineText(false, 3, ""), "COM3 (no line)");
}

TEST(DoorEvents, EndGivesTheReasonTheMinutesAndTheCode) {
  // 125 s and 3475 s give 2 and 57 minutes: each figure is cut by itself, so the two need not add
  // up to the full hour.
  EXPECT_EQ(EndEvent(DoorEndText(DoorEnd::SysopExit), true, 125, 3475, 0),
            "end: sysop Alt-X, 2 min used, 57 min left, exit code 0");
  EXPECT_EQ(EndEvent(DoorEndText(DoorEnd::TimeUsedUp), true, 3600, -5, 0),
            "end: time used up, 60 min used, 0 min left, exit code 0");
  // Before the caller is known there are no minutes to tell.
  EXPECT_EQ(EndEvent(DoorEndText(DoorEnd::StartupFailure), false, 0, 0, 0), "end: start-up failure, exit code 0");
  EXPECT_EQ(EndEvent("signal SIGTERM", true, 0, 60, 143), "end: signal SIGTERM, 0 min used, 1 min left, exit code 143");
}

TEST(DoorEvents, TimeAdjustedShowsTheStepAndWhatIsLeft) {
  EXPECT_EQ(TimeAdjustedEvent("PgUp", 300, 3900), "time adjusted: PgUp +5 min, 65 min left");
  EXPECT_EQ(TimeAdjustedEvent("PgDn", -300, 3300), "time adjusted: PgDn -5 min, 55 min left");
}

}  // namespace

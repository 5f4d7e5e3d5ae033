/*
 * Runs the door's shutdown on a simulated machine with a BBS tree on the host's disk, then reads
 * back what is left: the door file, the capture file, the exit code and the last log event. A test
 * usually writes its tree, brings the door up with StartLocalDoor and ends it with ShutDown. These
 * are two separate program runs, so the globals such as DoorInfo carry the session from one to the
 * other, and a test can change them or the disk in between.
 */
#include "session/door_shutdown.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "pc/log.h"
#include "pc/testing/test_machine.h"
#include "session/capture.h"
#include "session/door_startup.h"
#include "session/door_state.h"
#include "session/drop_files.h"
#include "session/local_video.h"
#include "session/test_bbs.h"

namespace {

using namespace session_test;
using pc::testing::RunToEnd;

// Leaves out the port table, UART driver and tick timer that StartSession brings up, so the door
// file must hold a local login.
void StartLocalDoor(BbsTree& bbs) {
  bbs.Boot({"1"});
  ASSERT_EQ(RunToEnd([] {
              InitLocalVideo();
              DoorInit();
            }),
            0);
}

// Gives the exit code of the run: 0 for an orderly end, the runtime error's number when a file
// operation fails.
int ShutDown() {
  return RunToEnd([] { DoorShutdown(); });
}

std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// The copy is held to the bytes read, so a file of the wrong size fails the check without a read
// past the buffer.
DoorInfoRecord WrittenDoorInfo(const BbsTree& bbs) {
  std::vector<uint8_t> bytes = ReadHostFile(bbs.DoorPath());
  DoorInfoRecord record;
  EXPECT_EQ(bytes.size(), sizeof record) << "exactly one record";
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

// A door file of two records and a node configuration longer than one, both
// full of varied bytes (length bytes and the tails behind them included).
TEST(DropFiles, EveryByteButTheDoorsChangesComesBackAndOnlyTheFirstRecord) {
  BbsTree bbs;
  // The pattern overwrites whole records, so the fields that start-up depends on are set after it.
  // Each record gets its own seed, which makes bytes from the wrong one show up.
  FillPattern(bbs.Config, 3);
  bbs.Config.DoorFilePath.Assign("C:\\BBS\\DOORS");
  FillPattern(bbs.Door, 11);
  bbs.Door.TimeLimit = 1000;
  bbs.Door.LocalLogin = 1;
  bbs.Door.CaptureOn = 0;
  bbs.Door.StatusLineOn = 0;
  DoorInfoRecord second;
  FillPattern(second, 99);
  std::vector<uint8_t> config(sizeof bbs.Config + 500, 0xA5);
  std::memcpy(config.data(), &bbs.Config, sizeof bbs.Config);
  WriteHostFile(bbs.ConfigPath(), config.data(), config.size());
  std::vector<uint8_t> door(2 * sizeof bbs.Door);
  std::memcpy(door.data(), &bbs.Door, sizeof bbs.Door);
  std::memcpy(door.data() + sizeof bbs.Door, &second, sizeof second);
  WriteHostFile(bbs.DoorPath(), door.data(), door.size());

  StartLocalDoor(bbs);
  EXPECT_EQ(std::memcmp(&NodeConfig, &bbs.Config, sizeof NodeConfig), 0);
  EXPECT_EQ(std::memcmp(&DoorInfo, &bbs.Door, sizeof DoorInfo), 0);
  DoorInfo.SysopChatted = 1;
  DoorInfo.CarrierLost = 1;
  DoorInfo.FlagS = !bbs.Door.FlagS;
  DoorInfo.FlagC = !bbs.Door.FlagC;
  DoorInfo.StatusLineOn = 1;
  DoorInfo.FlagF = !bbs.Door.FlagF;
  DoorInfo.SysopPaged = !bbs.Door.SysopPaged;
  // Taken before the shutdown, which may change the time limit and nothing else.
  DoorInfoRecord expected = DoorInfo;
  ASSERT_EQ(ShutDown(), 0);

  DoorInfoRecord written = WrittenDoorInfo(bbs);
  const int32_t timeLimit = written.TimeLimit;  // a packed field: compared as a copy
  // The test advances no time itself, but one tick may pass, and that can cost a second.
  EXPECT_GE(timeLimit, 999);
  EXPECT_LE(timeLimit, 1000);
  expected.TimeLimit = written.TimeLimit;
  EXPECT_EQ(std::memcmp(&written, &expected, sizeof written), 0);
}

struct TimeCase {
  int32_t Limit;
  int64_t SecondsOnline;
  int32_t Low, High;  // the written limit, within a tick's rounding
};

TEST(DoorShutdown, StoresTheSecondsLeft) {
  // Time overrun is stored as a negative limit, not as 0: 30 s less 40 s online gives about -10.
  const TimeCase cases[] = {{600, 100, 499, 501}, {30, 40, -11, -9}, {0, 0, -1, 0}, {-50, 10, -61, -59}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Limit << " less " << c.SecondsOnline);
    BbsTree bbs;
    bbs.Door.TimeLimit = c.Limit;
    bbs.Write();
    StartLocalDoor(bbs);
    pc::testing::AdvanceHostMicros(c.SecondsOnline * 1'000'000);
    ASSERT_EQ(ShutDown(), 0);
    int32_t written = WrittenDoorInfo(bbs).TimeLimit;
    EXPECT_GE(written, c.Low);
    EXPECT_LE(written, c.High);
    // The braces make a copy, since a packed field cannot be bound to the reference EXPECT_EQ
    // takes.
    EXPECT_EQ(written, int32_t{DoorInfo.TimeLimit});
  }
}

std::vector<std::string> LoggedEvents;

// The end line gives the minutes the door file holds, none below 0.
TEST(DoorShutdown, TheEndLineGivesTheTimeLeftAsStored) {
  // 3540 - 300 = 3240 s, which is 54 minutes; 120 - 240 = -120 s, which the log shows as 0.
  const struct {
    int32_t Limit, SecondsOnline;
    const char* End;
  } cases[] = {{3540, 300, "end: caller quit, 5 min used, 54 min left, exit code 0"},
               {120, 240, "end: caller quit, 4 min used, 0 min left, exit code 0"}};
  // Static, so that the lambda given to RunToEnd can read it without a capture.
  static int32_t online;
  for (const auto& c : cases) {
    BbsTree bbs;
    bbs.Door.TimeLimit = c.Limit;
    bbs.Write();
    bbs.Boot({"1"});
    LoggedEvents.clear();
    pc::LogSink = [](std::string_view event) { LoggedEvents.emplace_back(event); };
    online = c.SecondsOnline;
    // Start-up and shutdown share one run here: DoorInit registers the end line as an exit
    // procedure, so it is logged when this run ends, after the time left has been stored.
    ASSERT_EQ(RunToEnd([] {
                InitLocalVideo();
                DoorInit();
                pc::testing::AdvanceHostMicros(int64_t{online} * 1'000'000);
                DoorShutdown();
              }),
              0);
    pc::LogSink = nullptr;
    ASSERT_FALSE(LoggedEvents.empty());
    EXPECT_EQ(LoggedEvents.back(), c.End);
  }
}

TEST(DoorShutdown, KeepsTheDoorFilesModeAndLeavesNoOtherFile) {
  BbsTree bbs;
  bbs.Write();
  // Mode 0604 is one that a newly created file would hardly get by default, so it shows that the
  // old file's mode was carried over.
  std::filesystem::permissions(bbs.DoorPath(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::others_read);
  StartLocalDoor(bbs);
  ASSERT_EQ(ShutDown(), 0);

  struct stat st;
  ASSERT_EQ(stat(bbs.DoorPath().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(FileNames(bbs.DoorPath().parent_path()), std::vector<std::string>{"SXDOOR.1"});
}

TEST(DoorShutdown, ClosesTheCaptureFileAndKeepsCaptureOn) {
  BbsTree bbs;
  bbs.Door.CaptureOn = 1;
  bbs.Write();
  StartLocalDoor(bbs);
  WriteCapture("captured text");
  ASSERT_EQ(ShutDown(), 0);

  std::vector<uint8_t> captured = ReadHostFile(bbs.CapturePath());
  EXPECT_EQ(std::string(captured.begin(), captured.end()), "captured text");
  EXPECT_EQ(WrittenDoorInfo(bbs).CaptureOn, 1);
}

// Writing the door file fails once the file may not grow past 1000 bytes:
// the program stops with the I/O error and the BBS keeps its door file whole.
TEST(DoorShutdown, AFailedWriteStopsTheProgramAndLeavesTheOldDoorFile) {
  BbsTree bbs;
  bbs.Write();
  std::vector<uint8_t> doorFile = ReadHostFile(bbs.DoorPath());
  StartLocalDoor(bbs);

  // Without this the signal would kill the test process; ignored, it lets the write come back with
  // an error.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again. 1000 bytes are less than one door
  // record.
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  int code = ShutDown();
  // Restored before the checks, so that a failing one cannot leave the limit on for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(code, 101) << "disk write fault";
  EXPECT_TRUE(ScreenContains("Runtime error 101 at "));
  EXPECT_EQ(ReadHostFile(bbs.DoorPath()), doorFile);
  EXPECT_EQ(FileNames(bbs.DoorPath().parent_path()), std::vector<std::string>{"SXDOOR.1"});
}

TEST(DoorShutdown, AMissingDoorDirectoryIsPathNotFound) {
  BbsTree bbs;
  bbs.Write();
  StartLocalDoor(bbs);
  // Removed only after start-up, which needs the door file; the error then comes from the
  // write-back.
  std::filesystem::remove_all(bbs.DoorPath().parent_path());
  EXPECT_EQ(ShutDown(), 3);
  EXPECT_TRUE(ScreenContains("Runtime error 3 at "));
}

}  // namespace

// Test support for the terminal layer: the door started on the BBS tree of
// every layer's tests (a local caller, 25 rows, no status line), the capture
// file as the record of what the caller was sent, and a stand-in caller port
// reached through the driver table.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "session/testing/bbs_tree.h"
#include "pc/bios.h"
#include "pc/console.h"
#include "pc/program.h"
#include "pc/testing/test_machine.h"
#include "pc/video.h"
#include "serial/port.h"
#include "serial/serial_state.h"
#include "serial/tick_timer.h"
#include "session/caller_output.h"
#include "session/capture.h"
#include "session/door_startup.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"
#include "session/local_video.h"
#include "session/session_state.h"
#include "session/status_line.h"
#include "term/ansi.h"
#include "term/chat.h"
#include "term/coded_writer.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/term_state.h"

namespace term_test {

inline const std::string E = "\x1b";

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteHostFile(const std::filesystem::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// A screen row without its trailing blanks.
inline std::string Row(int row) {
  std::string text = pc::testing::ScreenRow(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Ticks that ElapsedSeconds reads as at least this many whole seconds.
inline uint32_t TicksFor(int seconds) { return static_cast<uint32_t>((seconds * 182 + 9) / 10 + 1); }

// Moves the clock on to the next tick. The machine counts a new tick as
// activity, so the next few dozen service points do not idle: a single poll
// that follows sees no further tick.
inline void FreshTick() {
  pc::testing::AdvanceHostMicros(60000);
  pc::ReadBiosTicks();
}

// Runs f and answers the exit code it ended the program with, or -1 when it
// returned.
template <typename F>
int ExitCodeOf(F f) {
  try {
    f();
  } catch (const pc::ProgramEnd& end) {
    return end.Code;
  }
  return -1;
}

// The caller behind the stand-in port: bytes that arrive at given ticks, the
// bytes put on the port, the carrier, and an output ring that can be kept
// full.
struct FakeCaller {
  struct Arrival {
    uint32_t Tick;
    uint8_t Byte;
  };
  std::deque<Arrival> Incoming;
  std::string Received;
  bool Carrier = true;
  uint32_t CarrierLostAtTick = UINT32_MAX;
  uint32_t RingFullUntilTick = 0;  // UINT32_MAX: a caller who stopped reading
  PortRecord* Record = nullptr;

  // Bytes that arrive `afterTicks` from now.
  void Send(const std::string& bytes, uint32_t afterTicks = 0) {
    uint32_t at = pc::ReadBiosTicks() + afterTicks;
    for (char c : bytes) Incoming.push_back({at, static_cast<uint8_t>(c)});
  }
  // Read from the clock, not through the tick read's service point: a real
  // ring's status costs no service pass, so asking it never idles the machine.
  bool RingFull() const { return pc::TicksAt(pc::HostNow()) < RingFullUntilTick; }
};
inline FakeCaller Caller;

inline bool FakeCharReady(PortRef) {
  return !Caller.Incoming.empty() && Caller.Incoming.front().Tick <= pc::ReadBiosTicks();
}
inline void FakeGetChar(PortRef, uint8_t& ch) {
  ch = Caller.Incoming.front().Byte;
  Caller.Incoming.pop_front();
}
inline void FakePutChar(PortRef, uint8_t ch) { Caller.Received += static_cast<char>(ch); }
inline void FakeBufferStatus(PortRef, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed, uint16_t& outUsed) {
  inFree = 1000;
  inUsed = 0;
  outFree = Caller.RingFull() ? 0 : 1000;
  outUsed = 1000 - outFree;
}
inline uint8_t FakeModemStatus(PortRef) {
  bool carrier = Caller.Carrier && pc::ReadBiosTicks() < Caller.CarrierLostAtTick;
  return carrier ? 0xB0 : 0x30;
}
// Polled while the output drains: the ring empties when the caller reads.
inline bool FakeAbortCheck() {
  if (!Caller.RingFull()) Caller.Record->OutCount = 0;
  return false;
}

// Local keys that the sysop types at given times, for tests that interleave
// the two sides (keys from pc::testing::QueueKey are all there at once).
struct TimedKey {
  int64_t AtMicros;
  uint16_t Keystroke;
};
inline std::deque<TimedKey> LaterKeys;

inline bool TakeLaterKey(uint16_t& keystroke) {
  if (LaterKeys.empty() || LaterKeys.front().AtMicros > pc::testing::FakeNowMicros()) return false;
  keystroke = LaterKeys.front().Keystroke;
  LaterKeys.pop_front();
  return true;
}

// Keystrokes typed `afterTicks` from now; plain characters carry no scan code.
inline void TypeLater(std::initializer_list<uint16_t> keystrokes, uint32_t afterTicks) {
  pc::HostKeyQueueTake = TakeLaterKey;
  int64_t at = pc::testing::FakeNowMicros() + int64_t{afterTicks} * 54926;
  for (uint16_t k : keystrokes) LaterKeys.push_back({at, k});
}
inline void TypeLater(const std::string& text, uint32_t afterTicks) {
  for (char c : text) TypeLater({static_cast<uint8_t>(c)}, afterTicks);
}

// The next moment at which the stand-in caller or the later keys do
// something, as the host source of a real line would tell the machine, so
// that the door's idle sleeps end on time for them (-1: nothing more).
inline int64_t NextScriptedMoment(void*) {
  int64_t now = pc::HostNow();
  uint32_t tick = pc::TicksAt(now);
  int64_t next = -1;
  auto consider = [&](int64_t at) {
    if (at > now && (next < 0 || at < next)) next = at;
  };
  auto considerTick = [&](uint32_t at) {
    if (at > tick && at != UINT32_MAX) consider(pc::TicksOnHostMicros(now, at - tick));
  };
  if (!Caller.Incoming.empty()) considerTick(Caller.Incoming.front().Tick);
  considerTick(Caller.CarrierLostAtTick);
  considerTick(Caller.RingFullUntilTick);
  if (!LaterKeys.empty()) consider(LaterKeys.front().AtMicros);
  return next;
}

struct TermTest : ::testing::Test {
  bbs_testing::BbsTree Tree;

  void SetUp() override { ResetDoor(); }

  // A freshly booted machine and door, started as the door starts on the
  // tree (a local caller, 25 rows, no status line) with its session clock
  // started anew once the screen is clear; the door file is taken away once
  // read, so a test sees only the one the door writes back. Also for each row
  // of a table of cases inside one test.
  void ResetDoor(bool sleepThroughTicks = true) {
    ResetSessionState();
    ResetSerialState();
    ResetTermState();
    std::filesystem::remove(CaptureHostPath());
    Tree.Write();
    pc::MachineConfig config;
    config.SleepThroughTicks = sleepThroughTicks;
    Tree.Boot({Tree.Node}, {}, config);
    pc::AddHostSource({-1, nullptr, [](void*, short) { return false; }, &Caller, NextScriptedMoment});
    StartSession();
    std::filesystem::remove(DoorFileHostPath());
    GraphicsMode = "ANS";
    pc::Window(1, 1, 80, 25);
    pc::SetTextAttr(0x07);
    pc::ClrScr();
    StartSessionClock();
    StartKeyLoopClocks();
    Caller = FakeCaller{};
    LaterKeys.clear();
  }

  void TearDown() override { CloseCapture(); }

  std::filesystem::path CaptureHostPath() const { return Tree.CapturePath(); }
  std::filesystem::path DoorFileHostPath() const { return Tree.DoorPath(); }

  void StartCapture() {
    DoorInfo.CaptureOn = 1;
    OpenCapture();
  }

  // What the caller was sent since capture started or the last call.
  std::string Sent() {
    CloseCapture();
    std::string text = ReadHostFile(CaptureHostPath());
    std::filesystem::remove(CaptureHostPath());
    OpenCapture();
    return text;
  }

  // The status line shown: window rows 3..25, cursor at its top.
  void ShowStatusLine() {
    DoorInfo.StatusLineOn = 1;
    pc::Window(1, 3, 80, 25);
    CursorX = 1;
    CursorY = 3;
  }

  // The caller on the stand-in port instead of the local keyboard. The record
  // comes from the heap, as an opened port's does, so that the door's
  // shutdown can close it.
  void ConnectCaller() {
    void* block = nullptr;
    ASSERT_TRUE(AllocBlock(block, sizeof(PortRecord)));
    Caller.Record = static_cast<PortRecord*>(block);
    Caller.Record->Irq = 4;
    Caller.Record->ErrorProc = NoErrorProc;
    Caller.Record->AbortProc = FakeAbortCheck;
    Caller.Record->OutCount = 1;
    Driver.CharReady = FakeCharReady;
    Driver.GetChar = FakeGetChar;
    Driver.PutChar = FakePutChar;
    Driver.BufferStatus = FakeBufferStatus;
    Driver.ModemStatus = FakeModemStatus;
    DoorPort = Caller.Record;
    DoorInfo.LocalLogin = 0;
  }

  DoorInfoRecord WrittenDoorFile() const {
    DoorInfoRecord record{};
    std::string bytes = ReadHostFile(DoorFileHostPath());
    EXPECT_EQ(bytes.size(), sizeof record);
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
  }
};

}  // namespace term_test

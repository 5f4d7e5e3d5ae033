// Fuzzes the whole door with a remote caller: the first byte chooses the
// drop-file options and whether the caller has hung up already (what it
// sent is still there to read), the rest is what the caller sends on COM1.
// Two seconds of fake time after the line has handed over the last byte,
// the sysop's Alt-X ends the run, but for one first byte in 16, which
// leaves the end to the idle limit (five minutes of fake time: slow).
#include "app/door_main.h"
#include "fuzz/fuzz_door.h"
#include "pc/bios.h"
#include "pc/testing/memory_line.h"
#include "pc/uart.h"

static pc::testing::MemoryLine* Caller;
static int64_t LastByteTakenAt;
static bool SysopWillEnd;

static bool SysopKeyAfterTheCaller(uint16_t& keystroke) {
  const int64_t now = pc::testing::FakeNowMicros();
  if (!Caller->Incoming.empty()) LastByteTakenAt = now;
  if (!SysopWillEnd || now - LastByteTakenAt < 2'000'000) return false;
  SysopWillEnd = false;
  keystroke = fuzz::AltX;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  NodeCaller options = DemoCaller();
  options.LocalLogin = false;
  options.Ansi = data[0] & 1;
  options.StatusLine = data[0] & 2;
  options.Capture = data[0] & 4;
  fuzz::BootOnFreshBbs(options);
  pc::testing::MemoryLine caller;
  pc::testing::Type(caller, fuzz::Text(data + 1, size - 1));
  if (data[0] & 8) pc::testing::HangUp(caller);
  Caller = &caller;
  LastByteTakenAt = 0;
  SysopWillEnd = (data[0] & 0xF0) != 0xF0;
  pc::HostKeyQueueTake = SysopKeyAfterTheCaller;
  pc::AttachUart(0x3F8, 4, pc::UartType::U16550A, pc::testing::LineOf(caller));
  fuzz::RunAndPowerOff(DoorMain);
  pc::DetachAllUarts();
  return 0;
}

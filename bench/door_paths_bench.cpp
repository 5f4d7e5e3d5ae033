// The door's hot output paths on the test machine with a remote caller on a
// memory line: the colour-code writer drawing the main menu, the local ANSI
// emulation taking the bytes the caller was sent, and one byte from
// SendRemote to the host line.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "app/order_config.h"
#include "app/screens.h"
#include "pc/machine.h"
#include "pc/testing/memory_line.h"
#include "pc/testing/temp_dir.h"
#include "pc/testing/test_machine.h"
#include "pc/uart.h"
#include "serial/port.h"
#include "session/door_startup.h"
#include "term/ansi.h"
#include "term/output.h"
#include "launch/demo_bbs.h"

namespace {

pc::testing::MemoryLine* Caller;

// A remote caller's door, started as the program starts it, up to the menu.
void StartRemoteDoor() {
  static const pc::testing::TempDir temp{"bench"};
  static std::string dir;
  if (dir.empty()) {
    dir = temp.Path.string();
    NodeCaller options = DemoCaller();
    options.LocalLogin = false;
    std::string error;
    if (!WriteDemoBbs(dir, options, error) || ::chdir(dir.c_str()) != 0) ::abort();
  }
  pc::MachineConfig config;
  config.Arguments = {"1"};
  config.Environment = {"SYSTEM=" + dir};
  pc::testing::BootTestMachine(config);
  Caller = &pc::testing::NewMemoryLine();
  pc::AttachUart(0x3F8, 4, pc::UartType::U16550A, pc::testing::LineOf(*Caller));
  StartSession();
  LoadCallerInfo();
  LoadOrderConfig();
}

void BM_MainMenuThroughTheColourCodeWriter(benchmark::State& state) {
  StartRemoteDoor();
  size_t bytes = 0;
  for (auto _ : state) {
    ShowMainMenu();
    pc::TakeHostEvents();
    bytes += Caller->Sent.size();
    Caller->Sent.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MainMenuThroughTheColourCodeWriter);

void BM_LocalAnsiEmulationOfTheMenu(benchmark::State& state) {
  StartRemoteDoor();
  ShowMainMenu();
  pc::TakeHostEvents();
  const std::string sent = Caller->Sent;
  for (auto _ : state)
    for (const char c : sent) AnsiFeed(static_cast<uint8_t>(c));
  state.SetBytesProcessed(static_cast<int64_t>(sent.size() * state.iterations()));
}
BENCHMARK(BM_LocalAnsiEmulationOfTheMenu);

void BM_OneByteFromSendRemoteToTheLine(benchmark::State& state) {
  StartRemoteDoor();
  for (auto _ : state) {
    SendRemote("x");
    pc::TakeHostEvents();
    Caller->Sent.clear();
  }
}
BENCHMARK(BM_OneByteFromSendRemoteToTheLine);

}  // namespace

BENCHMARK_MAIN();

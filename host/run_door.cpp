#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/com_lines.h"
#include "host/host.h"
#include "host/key_queue.h"
#include "host/log.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/stderr_echo.h"
#include "host/sysop_socket.h"
#include "host/terminal.h"
#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/program.h"

namespace host {
namespace {

// Every close is safe to repeat, so this also runs at exit after a start-up
// that stopped half-way.
void CloseFrontEnds() {
  CloseTerminal();
  CloseStderrEcho();
  CloseSysopSocket();
}

// SIGTERM and SIGINT end the door at its next service point without its exit
// chain (as a killed DOS program would not run it either): the lines are
// closed, the terminal restored and the socket file removed.
void EndOnSignal(int signal) {
  CloseComLines();
  CloseFrontEnds();
  std::fflush(nullptr);
  _exit(128 + signal);
}

std::vector<std::string> EnvironmentOf(char** envp) {
  std::vector<std::string> environment;
  for (char** entry = envp; entry && *entry; ++entry) environment.emplace_back(*entry);
  return environment;
}

}  // namespace

int RunDoor(int argc, char** argv, char** envp, void (*body)()) {
  std::vector<std::string> errors;
  const Settings settings = ReadSettings(EnvironmentOf(envp), StdioIsTerminal(), errors);
  for (const std::string& error : errors) std::fprintf(stderr, "quorla: %s\n", error.c_str());
  if (!errors.empty()) return 2;

  pc::Boot(MachineConfigFor(settings, argc, argv));
  RouteDoorLog();
  pc::HostKeyQueueTake = TakeQueuedKeystroke;
  std::atexit(CloseFrontEnds);
  WatchSignal(SIGTERM, EndOnSignal);  // before curses, which would take them otherwise
  WatchSignal(SIGINT, EndOnSignal);
  std::string error;
  if (!settings.SysopSocket.empty() && !OpenSysopSocket(settings.SysopSocket, error)) {
    std::fprintf(stderr, "quorla: QUORLA_SYSOP_SOCKET: %s\n", error.c_str());
    return 2;
  }
  // The lines first: what they report on standard error is then written
  // before curses takes the terminal over, and is there again after it.
  OpenComLines(settings);
  if (settings.Local == LocalFrontEnd::Tty && !OpenTerminal(settings, error)) {
    std::fprintf(stderr, "quorla: no local screen: %s\n", error.c_str());
    OpenStderrEcho();
  } else if (settings.Local == LocalFrontEnd::None) {
    OpenStderrEcho();
  }
  const int code = pc::RunProgram(body);
  CloseComLines();
  CloseFrontEnds();
  StopWatchingSignals();
  pc::PowerOff();
  return code;
}

}  // namespace host

// The door's run on the host: settings, the machine, its front ends, lines and signals.
#include "host/run_door.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/com_lines.h"
#include "host/key_queue.h"
#include "host/line_hangup.h"
#include "host/log.h"
#include "host/node_status_file.h"
#include "host/order_hook.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/start_up_memory.h"
#include "host/stderr_echo.h"
#include "host/sysop_socket.h"
#include "host/sysop_status.h"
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
  ReleaseLog();
  CloseStderrEcho();
  CloseSysopSocket();
  RemoveNodeStatus();
}

// The end, once the log's end line is written: the local screen first and
// the caller's line last, since a BBS sends SIGHUP when it sees the line
// close; from here a hang-up has nothing left to end and is ignored, so the
// door exits as it meant to.
void CloseAtEnd() {
  IgnoreHangupSignal();
  CloseTerminal();
  CloseComLines();
  CloseFrontEnds();
}

// SIGTERM and SIGINT end the door at its next service point without its exit
// chain (as a killed DOS program would not run it either): the lines are
// closed, the terminal restored and the socket file removed. Work that must
// not be cut (an order being filed or kept) ends first.
void EndOnSignal(int signal) {
  if (pc::DeferStop(signal, EndOnSignal)) return;
  if (pc::OnHostStop) pc::OnHostStop(signal, 128 + signal);
  CloseAtEnd();
  std::fflush(nullptr);
  _exit(128 + signal);
}

// The node the log names: the first argument when it is a node number 1 to
// 255, else none (the door then refuses to start).
int NodeOfArgument(const char* text) {
  char* end = nullptr;
  const long node = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && node >= 1 && node <= 255 ? static_cast<int>(node) : 0;
}

std::vector<std::string> EnvironmentOf(char** envp) {
  std::vector<std::string> environment;
  for (char** entry = envp; entry && *entry; ++entry) environment.emplace_back(*entry);
  return environment;
}

void ReopenLogOnSignal(int) { ReopenLog(); }

}  // namespace

int RunDoor(int argc, char** argv, char** envp, void (*body)(), void (*startupCheck)(Settings&)) {
  if (argc > 1) SetLogNode(NodeOfArgument(argv[1]));
  NoteDoorStart(argc > 1 ? NodeOfArgument(argv[1]) : 0);
  std::vector<std::string> errors;
  Settings settings = ReadSettings(EnvironmentOf(envp), StdioIsTerminal(), errors);
  for (const std::string& error : errors) Log("quorla: " + error);
  if (!errors.empty()) return 2;

  pc::Boot(MachineConfigFor(settings, argc, argv));
  RouteDoorLog();
  if (startupCheck) startupCheck(settings);
  if (!settings.OrderHook.empty()) UseOrderHook(settings.OrderHook);
  pc::HostKeyQueueTake = TakeQueuedKeystroke;
  std::atexit(CloseFrontEnds);
  WatchSignal(SIGTERM, EndOnSignal);  // before curses, which would take them otherwise
  WatchSignal(SIGINT, EndOnSignal);
  WatchSignal(SIGUSR1, ReopenLogOnSignal);
  std::string error;
  // Without its socket the door still serves its caller: the sysop cannot
  // join this node, and the log says why.
  if (!settings.SysopSocket.empty() && !OpenSysopSocket(settings.SysopSocket, error))
    Log("quorla: QUORLA_SYSOP_SOCKET: " + error + "; the door runs without its sysop socket");
  if (!settings.NodeStatus.empty()) KeepNodeStatus(settings.NodeStatus);
  // The lines first: what they report on standard error is then written
  // before curses takes the terminal over, and is there again after it.
  OpenComLines(settings);
  if (settings.Local == LocalFrontEnd::Tty) {
    if (!OpenTerminal(settings, error)) {
      Log("quorla: no local screen: " + error);
    } else if (isatty(STDERR_FILENO)) {
      HoldLog();  // the log would write over the screen
    }
  }
  if (settings.ConsoleCopy) OpenStderrEcho();
  GiveBackStartUpMemory();
  const int code = pc::RunProgram(body);
  CloseAtEnd();
  StopWatchingSignals();
  pc::PowerOff();
  return code;
}

}  // namespace host

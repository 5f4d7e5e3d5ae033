// QUORLA_COMn read into UARTs at COM ports, each bound to its host line.
#include "host/com_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/line_charset.h"
#include "host/line_fd.h"
#include "host/line_hangup.h"
#include "host/line_pty.h"
#include "host/line_serial.h"
#include "host/line_tcp.h"
#include "host/line_telnet.h"
#include "host/line_utf8.h"
#include "host/line_value.h"
#include "host/line_websocket.h"
#include "host/log.h"
#include "host/settings.h"
#include "pc/machine.h"
#include "pc/uart.h"

namespace host {
namespace {

// Waits before the program runs until `done` answers true, inside the
// machine's idle wait, so that signals and the local screen are served as
// usual; `wake` (-1: none) ends a wait early when readable. SIGHUP gives up.
bool WaitInMachine(int wake, bool (*done)(void* context), void* context) {
  if (wake >= 0)
    pc::AddHostSource({wake, nullptr, [](void*, short) { return false; }, &wake, nullptr});
  bool finished;
  while (!(finished = done(context)) && !HangupSignalled()) pc::Service();
  if (wake >= 0) pc::RemoveHostSource(&wake);
  return finished;
}

struct Listening {
  int Listener;
  int Caller = -1;
};

// Listens, and waits for one caller before the program runs.
bool WaitForCaller(const LineValue& value, pc::Line& line, std::string& reason) {
  Listening wait{ListenTcp(value.Host, value.Port, reason)};
  if (wait.Listener < 0) return false;
  Log("Waiting for a caller on " + TcpAddress(value.Host, std::to_string(BoundPort(wait.Listener))));
  auto accepted = [](void* context) {
    auto* w = static_cast<Listening*>(context);
    return (w->Caller = AcceptCaller(w->Listener)) >= 0;
  };
  if (!WaitInMachine(wait.Listener, accepted, &wait)) {
    close(wait.Listener);
    reason = "hung up while waiting for a caller";
    return false;
  }
  line = OpenFdLine(wait.Caller, wait.Caller, true);
  return true;
}

// The pseudo-terminal waits for its terminal program, as a listener for its
// caller: without it there is no carrier, and the door would end at once.
// (The master is no wake-up: it reports a hang-up all the while.)
bool WaitForTerminal(const LineValue& value, pc::Line& line, std::string& reason) {
  if (!OpenPtyLine(value.Path, line, reason)) return false;
  Log("Waiting for a terminal on " + value.Path);
  auto attached = [](void* context) {
    auto* l = static_cast<pc::Line*>(context);
    return (l->Ops->ModemInputs(l->State) & pc::LineDcd) != 0;
  };
  if (WaitInMachine(-1, attached, &line)) return true;
  line.Ops->Close(line.State);
  reason = "hung up while waiting for a terminal";
  return false;
}

bool OpenHostLine(const LineValue& value, pc::Line& line, std::string& reason) {
  switch (value.Kind) {
    case LineKind::TcpListen:
      return WaitForCaller(value, line, reason);
    case LineKind::TcpConnect: {
      int socket = ConnectTcp(value.Host, value.Port, reason);
      if (socket < 0) return false;
      line = OpenFdLine(socket, socket, true);
      return true;
    }
    case LineKind::Fd:
      if (fcntl(value.Fd, F_GETFL) < 0) {
        reason = "descriptor " + std::to_string(value.Fd) + " is not open";
        return false;
      }
      line = OpenFdLine(value.Fd, value.Fd, true);
      return true;
    case LineKind::Stdio:
      line = OpenFdLine(0, 1, false);
      return true;
    case LineKind::Serial:
      return OpenSerialLine(value.Path, line, reason);
    case LineKind::Pty:
      return WaitForTerminal(value, line, reason);
  }
  return false;
}

struct Placed {
  uint16_t Base;
  int Com;
};

// Sets up one COM port's line and attaches its UART; answers false with the
// reason when the line fails.
bool OpenComLine(int com, const LineValue& value, std::vector<Placed>& placed, std::string& reason) {
  for (const Placed& p : placed) {
    if (value.Base < p.Base + 8 && p.Base < value.Base + 8) {
      reason = "its ports overlap those of COM" + std::to_string(p.Com + 1);
      return false;
    }
  }
  pc::Line line;
  if (!OpenHostLine(value, line, reason)) return false;
  if (value.WebSocket) line = WebSocketLine(std::move(line));
  // Telnet is negotiated only with a client that called the door's own
  // listener; a socket handed over had its telnet settled by the BBS.
  const bool ownTelnet = value.Kind == LineKind::TcpListen;
  if (value.Telnet)
    line.Filters.push_back(TelnetFilter(ownTelnet, ownTelnet && value.Charset == LineCharset::Auto));
  LineValue chosen = value;
  if (value.Charset == LineCharset::Auto) {
    LineCharsetFound found = FindLineCharset(line);
    chosen.Charset = found.Result == Charset::Utf8 ? LineCharset::Utf8 : LineCharset::Cp437;
    if (found.Filter) line.Filters.push_back(*found.Filter);
    line.TypeAhead = std::move(found.TypeAhead);
  } else if (value.Charset == LineCharset::Utf8) {
    line.Filters.push_back(Utf8Filter());
  }
  pc::AttachUart(value.Base, value.Irq, value.Uart, std::move(line), DescribeLineValue(chosen));
  placed.push_back({value.Base, com});
  return true;
}

}  // namespace

void OpenComLines(const Settings& settings) {
  CatchHangupSignal();
  std::vector<Placed> placed;
  for (int com = 0; com < 8; ++com) {
    if (!settings.Com[com]) continue;
    std::string reason;
    if (!OpenComLine(com, *settings.Com[com], placed, reason))
      Log("quorla: QUORLA_COM" + std::to_string(com + 1) + ": " + reason);
  }
}

void CloseComLines() {
  pc::DetachAllUarts();
  ReleaseHangupSignal();
}

}  // namespace host

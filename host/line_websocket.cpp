// The WebSocket line: a back end over the socket's back end, with the frames
// of its own waiting in one bounded buffer and a host source of its own for
// writing them out and for the ping's deadline.
#include "host/line_websocket.h"

#include <poll.h>

#include <algorithm>
#include <string>

#include "host/log.h"
#include "host/websocket_frames.h"
#include "pc/machine.h"

namespace host {
namespace {

constexpr int64_t PingMicros = WebSocketPingSeconds * 1000000LL;
// Frame bytes the line holds for the socket at most: one data frame and the
// control frames around it.
constexpr size_t MaxWaitingBytes = WebSocketMaxSendBytes + 1024;

struct WebSocketState {
  pc::Line Socket;
  WebSocketReader Reader;
  std::string Waiting;  // frame bytes the socket has not taken yet
  bool Closing = false;  // a close frame is queued: nothing more is framed
  bool Logged = false;
  int64_t NextPing = 0;
  int Unanswered = 0;  // pings sent since the caller last sent anything
};

WebSocketState* Of(void* line) { return static_cast<WebSocketState*>(line); }

const pc::LineOps& SocketOps(const WebSocketState* w) { return *w->Socket.Ops; }

void WriteWaiting(WebSocketState* w) {
  if (w->Waiting.empty()) return;
  const size_t n = SocketOps(w).Write(w->Socket.State, reinterpret_cast<const uint8_t*>(w->Waiting.data()),
                                      w->Waiting.size());
  w->Waiting.erase(0, n);
}

// The line's own frames (pongs, pings, closes) are dropped past the bound,
// so a caller who sends but never reads cannot grow it.
void Queue(WebSocketState* w, const std::string& frames) {
  if (w->Waiting.size() + frames.size() <= MaxWaitingBytes) w->Waiting += frames;
  WriteWaiting(w);
}

void Close(WebSocketState* w, uint16_t status) {
  if (w->Closing) return;
  w->Closing = true;
  std::string frame;
  AppendWebSocketClose(frame, status, "");
  Queue(w, frame);
}

bool Over(const WebSocketState* w) { return w->Reader.Ended || w->Closing; }

void LogEnd(WebSocketState* w, const std::string& reason) {
  if (w->Logged) return;
  w->Logged = true;
  Log("WebSocket caller: " + reason);
}

int ReadFd(void* line) { return Over(Of(line)) ? -1 : SocketOps(Of(line)).ReadFd(Of(line)->Socket.State); }
int WriteFd(void* line) { return SocketOps(Of(line)).WriteFd(Of(line)->Socket.State); }

// Frames never grow when unmasked, so `max` wire bytes fit `buf`.
size_t Read(void* line, uint8_t* buf, size_t max) {
  WebSocketState* w = Of(line);
  if (Over(w)) return 0;
  uint8_t wire[4096];
  const size_t got = SocketOps(w).Read(w->Socket.State, wire, std::min(max, sizeof wire));
  if (got == 0) return 0;
  w->Unanswered = 0;
  w->NextPing = pc::HostNow() + PingMicros;
  std::string reply;
  const size_t made = ReadWebSocket(w->Reader, wire, got, buf, reply);
  Queue(w, reply);
  if (w->Reader.Ended) {
    w->Closing = true;  // the reader's reply holds the close
    LogEnd(w, w->Reader.Reason);
  }
  return made;
}

// One frame per write; nothing new while earlier frames wait.
size_t Write(void* line, const uint8_t* buf, size_t count) {
  WebSocketState* w = Of(line);
  WriteWaiting(w);
  if (Over(w)) return count;  // nobody reads them any more
  if (!w->Waiting.empty()) return 0;
  const size_t take = std::min(count, WebSocketMaxSendBytes);
  AppendWebSocketFrame(w->Waiting, WsBinary, {reinterpret_cast<const char*>(buf), take});
  WriteWaiting(w);
  return take;
}

uint8_t ModemInputs(void* line) {
  WebSocketState* w = Of(line);
  const uint8_t inputs = SocketOps(w).ModemInputs(w->Socket.State);
  return Over(w) ? inputs & ~pc::LineDcd : inputs;
}

void SetModemOutputs(void* line, bool dtr, bool rts) {
  WebSocketState* w = Of(line);
  SocketOps(w).SetModemOutputs(w->Socket.State, dtr, rts);
}

void SetFrame(void* line, int32_t baud, uint8_t lcr) {
  SocketOps(Of(line)).SetFrame(Of(line)->Socket.State, baud, lcr);
}

void SendBreak(void*) {}  // a browser's terminal has no break

// The door's end: a close frame goes out before the socket closes.
void CloseLine(void* line) {
  WebSocketState* w = Of(line);
  pc::RemoveHostSource(w);
  Close(w, 1000);
  SocketOps(w).Close(w->Socket.State);
  delete w;
}

// The line's own source: writes waiting frames out when the socket has
// room, and pings a quiet caller.
short Events(void* line) { return Of(line)->Waiting.empty() ? 0 : POLLOUT; }

bool Take(void* line, short) {
  WebSocketState* w = Of(line);
  WriteWaiting(w);
  if (Over(w) || pc::HostNow() < w->NextPing) return false;
  if (w->Unanswered == WebSocketUnansweredPings) {
    Close(w, 1001);
    LogEnd(w, "no answer to " + std::to_string(WebSocketUnansweredPings) + " pings");
    return true;
  }
  ++w->Unanswered;
  w->NextPing = pc::HostNow() + PingMicros;
  std::string ping;
  AppendWebSocketFrame(ping, WsPing, "quorla");
  Queue(w, ping);
  return false;
}

int64_t Deadline(void* line) { return Over(Of(line)) ? -1 : Of(line)->NextPing; }

const pc::LineOps Ops = {ReadFd, WriteFd, Read, Write, ModemInputs, SetModemOutputs, SetFrame, SendBreak, CloseLine};

}  // namespace

pc::Line WebSocketLine(pc::Line socket) {
  auto* w = new WebSocketState();
  w->Socket = {socket.Ops, socket.State, {}, {}};
  w->NextPing = pc::HostNow() + PingMicros;
  pc::AddHostSource({socket.Ops->WriteFd(socket.State), Events, Take, w, Deadline});
  return {&Ops, w, std::move(socket.Filters), {}};
}

}  // namespace host

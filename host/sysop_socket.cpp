// The sysop socket: its listener, its clients with their requests, answers
// and watched screens, and the bounds on what a client may leave unread.
#include "host/sysop_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <vector>

#include "host/accept_waiting.h"
#include "host/key_queue.h"
#include "host/log.h"
#include "host/screen_line.h"
#include "host/sysop_request.h"
#include "host/sysop_status.h"
#include "host/unix_address.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace host {
namespace {

// A client whose request line grows past this, or whose answers waiting to be
// sent would pass that because it does not read them, is dropped.
constexpr size_t MaxRequestBytes = 64 * 1024;
constexpr size_t MaxUnsentAnswerBytes = 256 * 1024;
// Clients at once; one more is closed at once.
constexpr size_t MaxClients = 16;
// Out of descriptors, accepting stops this long: the listener would be
// ready again at once.
constexpr int64_t AcceptPauseMicros = 1000000;
// A watching client gets a screen line at most this often; the last change
// is always sent once this has passed.
constexpr int64_t WatchIntervalMicros = 1000000 / 30;

struct Client {
  int Fd = -1;
  std::string Requests;  // received, not yet a whole line
  std::string Answers;   // not yet accepted by the socket
  bool DoneSending = false;
  bool Watching = false;
  uint64_t WatchedGeneration = 0;  // the screen generation last looked at
  int64_t PushedAtMicros = 0;
  std::string Pushed;  // the screen line last sent unasked
};

int Listener = -1;
int64_t AcceptPausedUntil = 0;  // host time; 0: accepting
std::string SocketPath;
std::list<Client> Clients;  // a list, so each client's address (its source context) stays put

// Queues every keystroke or none.
std::string Type(const std::vector<uint16_t>& keystrokes) {
  if (keystrokes.size() > KeyQueueRoom()) return "error the key queue is full";
  for (const uint16_t keystroke : keystrokes) QueueKeystroke(keystroke);
  return "ok";
}

std::string DisplayedScreenLine() {
  return ScreenLine(pc::TextMemory(pc::DisplayedSegment()), pc::CursorRow(), pc::CursorColumn());
}

void StartWatching(Client& client) {
  client.Watching = true;
  client.WatchedGeneration = pc::ScreenGeneration() - 1;
  client.PushedAtMicros = pc::HostNow() - WatchIntervalMicros;
  client.Pushed.clear();
}

std::string Answer(Client& client, std::string_view line) {
  const SysopRequest request = ParseSysopRequest(line);
  switch (request.Verb) {
    case SysopVerb::Type: return Type(request.Keystrokes);
    case SysopVerb::Screen: return DisplayedScreenLine();
    case SysopVerb::Watch: StartWatching(client); return "ok";
    case SysopVerb::Unwatch:
      client.Watching = false;
      client.Pushed.clear();
      return "ok";
    case SysopVerb::Status: return "status " + SysopStatusJson();
    case SysopVerb::Help: return SysopHelp;
    case SysopVerb::Invalid: break;
  }
  return request.Error;
}

bool PushDue(const Client& client) {
  return client.Watching && client.WatchedGeneration != pc::ScreenGeneration();
}

// A watching client's screen line, when the screen changed and the last one
// went out long enough ago; a change that leaves the screen as it was sends
// nothing.
void PushScreen(Client& client) {
  const int64_t now = pc::HostNow();
  if (!PushDue(client) || now < client.PushedAtMicros + WatchIntervalMicros) return;
  client.WatchedGeneration = pc::ScreenGeneration();
  std::string line = DisplayedScreenLine();
  if (line == client.Pushed) return;
  client.PushedAtMicros = now;
  client.Answers += line;
  client.Answers += '\n';
  client.Pushed = std::move(line);
}

// Hands the socket what it takes now; false when the client is gone.
bool SendAnswers(Client& client) {
  while (!client.Answers.empty()) {
    const ssize_t sent = send(client.Fd, client.Answers.data(), client.Answers.size(), MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    client.Answers.erase(0, static_cast<size_t>(sent));
  }
  return true;
}

// Moves in what the client sent; false when it has stopped sending.
bool ReceiveRequests(Client& client) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = recv(client.Fd, buffer, sizeof buffer, 0);
    if (count > 0) {
      client.Requests.append(buffer, static_cast<size_t>(count));
      if (client.Requests.size() > MaxRequestBytes) return true;  // dropped below
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Answers the whole lines received, while the answers stay within bounds.
void AnswerRequests(Client& client) {
  size_t start = 0, end;
  while (client.Answers.size() <= MaxUnsentAnswerBytes &&
         (end = client.Requests.find('\n', start)) != std::string::npos) {
    client.Answers += Answer(client, std::string_view(client.Requests).substr(start, end - start));
    client.Answers += '\n';
    start = end + 1;
  }
  client.Requests.erase(0, start);
}

void Drop(Client& client) {
  pc::RemoveHostSource(&client);
  close(client.Fd);
  Clients.remove_if([&](const Client& other) { return &other == &client; });
}

short ClientEvents(void* context) {
  const Client& client = *static_cast<Client*>(context);
  return static_cast<short>((client.DoneSending ? 0 : POLLIN) | (client.Answers.empty() ? 0 : POLLOUT));
}

int64_t ClientDeadline(void* context) {
  const Client& client = *static_cast<Client*>(context);
  return PushDue(client) ? client.PushedAtMicros + WatchIntervalMicros : -1;
}

bool TakeClient(void* context, short revents) {
  Client& client = *static_cast<Client*>(context);
  const size_t waitingBefore = KeyQueueRoom();
  if (!client.DoneSending && (revents & (POLLIN | POLLHUP | POLLERR))) {
    client.DoneSending = !ReceiveRequests(client);
    AnswerRequests(client);
  }
  PushScreen(client);
  const bool typed = KeyQueueRoom() != waitingBefore;
  const size_t unsent = client.Answers.size();
  if (client.Requests.size() > MaxRequestBytes) {
    Log("sysop client dropped: a request line passed 64 KiB");
    Drop(client);
  } else if (unsent > MaxUnsentAnswerBytes) {
    Log("sysop client dropped: " + std::to_string(unsent) + " bytes of answers unread");
    Drop(client);
  } else if (!SendAnswers(client) || (client.DoneSending && client.Answers.empty() && !client.Watching)) {
    Drop(client);
  }
  return typed;
}

bool MayConnect(int fd) {
  ucred peer;
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid() || peer.uid == 0;
}

short ListenerEvents(void*) { return AcceptPausedUntil ? 0 : POLLIN; }

int64_t ListenerDeadline(void*) { return AcceptPausedUntil ? AcceptPausedUntil : -1; }

bool TakeConnections(void*, short revents) {
  if (AcceptPausedUntil) {
    if (pc::HostNow() < AcceptPausedUntil) return false;
    AcceptPausedUntil = 0;
  } else if (!(revents & POLLIN)) {
    return false;
  }
  const bool taken = host::AcceptWaiting(Listener, [](int fd) {
    if (!MayConnect(fd)) {
      close(fd);
      return;
    }
    if (Clients.size() >= MaxClients) {
      Log("sysop client refused: " + std::to_string(MaxClients) + " clients already");
      close(fd);
      return;
    }
    Client& client = Clients.emplace_back();
    client.Fd = fd;
    pc::AddHostSource({fd, ClientEvents, TakeClient, &client, ClientDeadline});
  });
  if (!taken) {
    Log(std::string("sysop socket: cannot take clients for a second: ") + std::strerror(errno));
    AcceptPausedUntil = pc::HostNow() + AcceptPauseMicros;
  }
  return false;
}

// Clears the way for the socket file: a socket nobody listens on is removed.
bool ClearStaleSocket(const std::string& path, const sockaddr_un& address, std::string& error) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return true;
  if (!S_ISSOCK(info.st_mode)) {
    error = path + " exists and is not a socket";
    return false;
  }
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool live = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (probe >= 0) close(probe);
  if (live) {
    error = "another program listens on " + path;
    return false;
  }
  unlink(path.c_str());
  return true;
}

}  // namespace

bool OpenSysopSocket(const std::string& path, std::string& error) {
  sockaddr_un address;
  if (!UnixAddress(path, address, error)) return false;
  if (!ClearStaleSocket(path, address, error)) return false;
  Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const mode_t umaskBefore = umask(0177);  // the file is created 0600 and never wider
  const bool bound = Listener >= 0 && bind(Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(umaskBefore);
  if (!bound || listen(Listener, 16) != 0) {
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (bound) unlink(path.c_str());
    if (Listener >= 0) close(Listener);
    Listener = -1;
    return false;
  }
  SocketPath = path;
  AcceptPausedUntil = 0;
  pc::AddHostSource({Listener, ListenerEvents, TakeConnections, &Listener, ListenerDeadline});
  return true;
}

void CloseSysopSocket() {
  if (Listener < 0) return;
  while (!Clients.empty()) Drop(Clients.front());
  pc::RemoveHostSource(&Listener);
  close(Listener);
  Listener = -1;
  unlink(SocketPath.c_str());
}

std::string SysopSocketPath(const std::string& directory, int node) {
  return directory + "/node-" + std::to_string(node) + ".sock";
}

}  // namespace host

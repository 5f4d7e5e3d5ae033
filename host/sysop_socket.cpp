#include "host/sysop_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "host/cp437.h"
#include "host/key_queue.h"
#include "host/pc_keys.h"
#include "host/words.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace host {
namespace {

// A client whose request line grows past this, or whose answers pile up
// past that because it does not read them, is dropped.
constexpr size_t MaxRequestBytes = 64 * 1024;
constexpr size_t MaxUnreadAnswerBytes = 256 * 1024;

struct Client {
  int Fd = -1;
  std::string Requests;  // received, not yet a whole line
  std::string Answers;   // not yet accepted by the socket
  bool DoneSending = false;
};

int Listener = -1;
std::string SocketPath;
std::list<Client> Clients;  // a list, so each client's address (its source context) stays put

std::string Error(const std::string& reason) { return "error " + reason; }

// Queues every keystroke or none.
std::string Type(const std::vector<uint16_t>& keystrokes) {
  if (keystrokes.size() > KeyQueueRoom()) return Error("the key queue is full");
  for (const uint16_t keystroke : keystrokes) QueueKeystroke(keystroke);
  return "ok";
}

std::string TypeKeys(std::string_view names) {
  std::vector<uint16_t> keystrokes;
  for (const std::string_view name : Words(names)) {
    uint16_t keystroke;
    if (!ParseKeyName(name, keystroke)) return Error("unknown key " + std::string(name));
    keystrokes.push_back(keystroke);
  }
  if (keystrokes.empty()) return Error("key needs at least one key name");
  return Type(keystrokes);
}

std::string TypeText(std::string_view text) {
  std::vector<uint16_t> keystrokes;
  while (!text.empty()) {
    char32_t codePoint;
    const size_t length = DecodeUtf8(text, codePoint);
    if (length == 0 || (length == 1 && codePoint == 0xFFFD)) return Error("the text is not valid UTF-8");
    uint8_t byte;
    if (!Cp437FromGlyph(codePoint, byte)) {
      char reason[64];
      std::snprintf(reason, sizeof reason, "U+%04X has no CP437 character", static_cast<unsigned>(codePoint));
      return Error(reason);
    }
    keystrokes.push_back(PlainKey(byte));
    text.remove_prefix(length);
  }
  return Type(keystrokes);
}

std::string DescribeScreen() {
  static const char digits[] = "0123456789abcdef";
  const int bytes = pc::ScreenColumns * pc::ScreenRows * 2;
  std::string answer = "screen " + std::to_string(pc::ScreenColumns) + " " + std::to_string(pc::ScreenRows) +
                       " " + std::to_string(pc::CursorColumn() + 1) + " " + std::to_string(pc::CursorRow() + 1) + " ";
  answer.reserve(answer.size() + bytes * 2);
  const uint8_t* memory = pc::TextMemory(pc::DisplayedSegment());
  for (int i = 0; i < bytes; ++i) {
    answer += digits[memory[i] >> 4];
    answer += digits[memory[i] & 15];
  }
  return answer;
}

std::string Answer(std::string_view request) {
  const size_t space = request.find(' ');
  const std::string_view verb = request.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? "" : request.substr(space + 1);
  if (verb == "key") return TypeKeys(rest);
  if (verb == "text") return TypeText(rest);
  if (verb == "screen") return Words(rest).empty() ? DescribeScreen() : Error("screen takes nothing after it");
  if (verb.empty()) return Error("empty request");
  return Error("unknown request " + std::string(verb));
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

void Drop(Client& client) {
  pc::RemoveHostSource(&client);
  close(client.Fd);
  Clients.remove_if([&](const Client& other) { return &other == &client; });
}

short ClientEvents(void* context) {
  const Client& client = *static_cast<Client*>(context);
  return static_cast<short>((client.DoneSending ? 0 : POLLIN) | (client.Answers.empty() ? 0 : POLLOUT));
}

bool TakeClient(void* context, short revents) {
  Client& client = *static_cast<Client*>(context);
  const size_t waitingBefore = KeyQueueRoom();
  if (!client.DoneSending && (revents & (POLLIN | POLLHUP | POLLERR))) {
    client.DoneSending = !ReceiveRequests(client);
    size_t end;
    while ((end = client.Requests.find('\n')) != std::string::npos) {
      std::string_view request(client.Requests.data(), end);
      if (request.ends_with('\r')) request.remove_suffix(1);
      client.Answers += Answer(request);
      client.Answers += '\n';
      client.Requests.erase(0, end + 1);
    }
  }
  const bool typed = KeyQueueRoom() != waitingBefore;
  const bool keep = SendAnswers(client) && client.Requests.size() <= MaxRequestBytes &&
                    client.Answers.size() <= MaxUnreadAnswerBytes &&
                    !(client.DoneSending && client.Answers.empty());
  if (!keep) Drop(client);
  return typed;
}

bool MayConnect(int fd) {
  ucred peer;
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid() || peer.uid == 0;
}

bool TakeConnections(void*, short revents) {
  if (!(revents & POLLIN)) return false;
  int fd;
  while ((fd = accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
    if (!MayConnect(fd)) {
      close(fd);
      continue;
    }
    Client& client = Clients.emplace_back();
    client.Fd = fd;
    pc::AddHostSource({fd, ClientEvents, TakeClient, &client, nullptr});
  }
  return false;
}

bool AddressOf(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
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
  if (!AddressOf(path, address)) {
    error = "the socket path is empty or too long";
    return false;
  }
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
  pc::AddHostSource({Listener, nullptr, TakeConnections, &Listener, nullptr});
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

}  // namespace host

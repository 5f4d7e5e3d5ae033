// The non-blocking relay of an SSH caller.
#include "tools/ssh_front/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "host/monotonic_clock.h"

namespace ssh_front {
namespace {

struct Relay {
  ssh_session Session = nullptr;
  ssh_channel Channel = nullptr;
  ssh_event Event = nullptr;
  int Door = -1;
  std::string ToDoor, ToCaller;
  bool DoorEnded = false;  // the door closed its end: what it wrote last goes out, then the relay ends
  bool Held = false;       // the door's way is full: the connection is not read until it has room
  short Watched = 0;       // the door's events the event loop watches
};

bool Again() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// The connection or the channel is gone: the caller has hung up.
bool CallerGone(const Relay& r) {
  return !ssh_is_connected(r.Session) || ssh_channel_is_eof(r.Channel) || ssh_channel_is_closed(r.Channel);
}

// Caller to door: false when the caller or the door has gone.
bool MoveToDoor(Relay& r) {
  char bytes[RelayBytes];
  r.Held = false;
  while (!r.Held) {
    const int n = ssh_channel_read_nonblocking(r.Channel, bytes, static_cast<uint32_t>(RelayBytes - r.ToDoor.size()), 0);
    if (n == SSH_ERROR) return false;
    if (n <= 0) break;
    r.ToDoor.append(bytes, static_cast<size_t>(n));
    r.Held = r.ToDoor.size() >= RelayBytes;  // more may wait in the channel
  }
  // A terminal session has no standard error from the client: read and dropped.
  while (ssh_channel_read_nonblocking(r.Channel, bytes, sizeof bytes, 1) > 0) {
  }
  while (!r.ToDoor.empty()) {
    const ssize_t n = write(r.Door, r.ToDoor.data(), r.ToDoor.size());
    if (n < 0 && Again()) break;
    if (n <= 0) return false;
    r.ToDoor.erase(0, static_cast<size_t>(n));
  }
  return true;
}

// Door to caller, as far as the channel's window allows: false when the
// connection failed.
bool MoveToCaller(Relay& r) {
  char bytes[RelayBytes];
  while (!r.DoorEnded && r.ToCaller.size() < RelayBytes) {
    const ssize_t n = read(r.Door, bytes, RelayBytes - r.ToCaller.size());
    if (n < 0 && Again()) break;
    if (n <= 0) r.DoorEnded = true;
    else r.ToCaller.append(bytes, static_cast<size_t>(n));
  }
  while (!r.ToCaller.empty()) {
    const uint32_t room = std::min<uint32_t>(ssh_channel_window_size(r.Channel), static_cast<uint32_t>(r.ToCaller.size()));
    if (room == 0) break;
    const int n = ssh_channel_write(r.Channel, r.ToCaller.data(), room);
    if (n == SSH_ERROR) return false;
    if (n <= 0) break;
    r.ToCaller.erase(0, static_cast<size_t>(n));
  }
  return true;
}

// The door's descriptor is watched for what the buffers can take now: for
// reading while the caller's way has room, for writing while the door's way
// holds bytes, not at all otherwise (so the loop sleeps until the
// connection moves).
void WatchDoor(Relay& r) {
  const short wanted = static_cast<short>((!r.DoorEnded && r.ToCaller.size() < RelayBytes ? POLLIN : 0) |
                                          (r.ToDoor.empty() ? 0 : POLLOUT));
  if (wanted == r.Watched) return;
  if (r.Watched) ssh_event_remove_fd(r.Event, r.Door);
  if (wanted) ssh_event_add_fd(r.Event, r.Door, wanted, [](socket_t, int, void*) { return 0; }, nullptr);
  r.Watched = wanted;
}

// The caller has gone: the door's line is closed at once, with nothing
// more delivered.
[[noreturn]] void HangUp() { _exit(0); }

// While the door's way is full, libssh is not called, so nothing more is
// read from the connection and its TCP window holds the caller back; the
// connection is watched for its end alone. The wait ends when the door can
// take bytes (or give some, while the caller's way has room).
void WaitHeld(Relay& r, int timeout) {
  pollfd fds[2] = {{ssh_get_fd(r.Session), POLLRDHUP, 0},
                   {r.Door, static_cast<short>(POLLOUT | (!r.DoorEnded && r.ToCaller.size() < RelayBytes ? POLLIN : 0)), 0}};
  if (poll(fds, 2, timeout) < 0 && errno != EINTR) HangUp();
  if (fds[0].revents) HangUp();
}

[[noreturn]] void EndWithDoor(Relay& r) {
  ssh_channel_send_eof(r.Channel);
  ssh_channel_close(r.Channel);
  ssh_blocking_flush(r.Session, 1000);
  _exit(0);
}

}  // namespace

void RelayCaller(ssh_session session, ssh_channel channel, ssh_event event, int door, std::string note) {
  Relay r;
  r.Session = session;
  r.Channel = channel;
  r.Event = event;
  r.Door = door;
  r.ToDoor = std::move(note);
  fcntl(door, F_SETFL, fcntl(door, F_GETFL) | O_NONBLOCK);
  setsockopt(door, SOL_SOCKET, SO_SNDBUF, &DoorSendBufferBytes, sizeof DoorSendBufferBytes);
  ssh_set_blocking(session, 0);
  int64_t lastWordsUntil = 0;
  for (;;) {
    if (!MoveToDoor(r) || !MoveToCaller(r) || CallerGone(r)) HangUp();
    const int64_t now = host::MonotonicMillis();
    if (r.DoorEnded) {
      if (lastWordsUntil == 0) lastWordsUntil = now + LastWordsMillis;
      if (r.ToCaller.empty() || now >= lastWordsUntil) EndWithDoor(r);
    }
    const int timeout = r.DoorEnded ? static_cast<int>(lastWordsUntil - now) : -1;
    if (r.Held) {
      WaitHeld(r, timeout);
      continue;
    }
    WatchDoor(r);
    if (ssh_event_dopoll(r.Event, timeout) == SSH_ERROR) HangUp();
  }
}

}  // namespace ssh_front

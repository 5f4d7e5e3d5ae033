// The non-blocking relay of an SSH caller.
#include "tools/ssh_front/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/monotonic_clock.h"

namespace ssh_front {
namespace {

struct Relay {
  ssh_session Session = nullptr;
  ssh_channel Channel = nullptr;
  ssh_event Event = nullptr;
  int Door = -1;
  std::string ToDoor;      // the caller's bytes from ToDoorSent on wait for the door
  size_t ToDoorSent = 0;
  std::string ToCaller;
  bool DoorEnded = false;  // the door closed its end: what it wrote last goes out, then the relay ends
  short Watched = 0;       // the door's events the event loop watches
};

bool Again() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// The connection or the channel is gone: the caller has hung up.
bool CallerGone(const Relay& r) {
  return !ssh_is_connected(r.Session) || ssh_channel_is_eof(r.Channel) || ssh_channel_is_closed(r.Channel);
}

size_t Waiting(const Relay& r) { return r.ToDoor.size() - r.ToDoorSent; }

// Caller to door: false when the caller or the door has gone. The channel
// is emptied only into room for all it holds (reading it widens its window
// again).
bool MoveToDoor(Relay& r) {
  for (;;) {
    const int held = ssh_channel_poll(r.Channel, 0);
    if (held == SSH_ERROR) return false;
    if (held <= 0) break;  // nothing, or the caller's end
    const size_t count = std::min(static_cast<size_t>(held), DoorWayBytes);
    if (Waiting(r) > 0 && Waiting(r) + count > DoorWayBytes) break;
    const size_t at = r.ToDoor.size();
    r.ToDoor.resize(at + count);
    const int n = ssh_channel_read_nonblocking(r.Channel, r.ToDoor.data() + at, static_cast<uint32_t>(count), 0);
    r.ToDoor.resize(at + static_cast<size_t>(std::max(n, 0)));
    if (n == SSH_ERROR) return false;
    if (n <= 0) break;
  }
  while (Waiting(r) > 0) {
    const ssize_t n = write(r.Door, r.ToDoor.data() + r.ToDoorSent, Waiting(r));
    if (n < 0 && Again()) break;
    if (n <= 0) return false;
    r.ToDoorSent += static_cast<size_t>(n);
  }
  if (r.ToDoorSent == r.ToDoor.size() || r.ToDoorSent > DoorWayBytes / 2) {
    r.ToDoor.erase(0, r.ToDoorSent);
    r.ToDoorSent = 0;
  }
  return true;
}

// Door to caller, as far as the channel's window allows: false when the
// connection failed.
bool MoveToCaller(Relay& r) {
  char bytes[CallerWayBytes];
  while (!r.DoorEnded && r.ToCaller.size() < CallerWayBytes) {
    const ssize_t n = read(r.Door, bytes, CallerWayBytes - r.ToCaller.size());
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
  const short wanted = static_cast<short>((!r.DoorEnded && r.ToCaller.size() < CallerWayBytes ? POLLIN : 0) |
                                          (Waiting(r) > 0 ? POLLOUT : 0));
  if (wanted == r.Watched) return;
  if (r.Watched) ssh_event_remove_fd(r.Event, r.Door);
  if (wanted) ssh_event_add_fd(r.Event, r.Door, wanted, [](socket_t, int, void*) { return 0; }, nullptr);
  r.Watched = wanted;
}

// The caller has gone: the door's line is closed at once, with nothing
// more delivered.
[[noreturn]] void HangUp() { _exit(0); }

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
    WatchDoor(r);
    if (ssh_event_dopoll(r.Event, r.DoorEnded ? static_cast<int>(lastWordsUntil - now) : -1) == SSH_ERROR) HangUp();
  }
}

}  // namespace ssh_front

// Passing an SSH caller's descriptors between the server and the front.
#include "tools/ssh_front/passed_caller.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ssh_front {
namespace {

// The byte also keeps a message from being empty, which recvmsg would report as 0, just like a
// closed peer.
constexpr char CallerMark = 'C';
constexpr int PassedFds = 2;
// Room for the two descriptors and for a few more a peer might send, which
// are then closed, not left open.
constexpr int RoomFds = 8;

}  // namespace

bool PassCaller(int callers, int connection, int door) {
  char mark = CallerMark;
  iovec part{&mark, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(PassedFds * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(PassedFds * sizeof(int));
  // The order is the contract: TakeCaller tells the two apart by position only.
  const int fds[PassedFds] = {connection, door};
  std::memcpy(CMSG_DATA(rights), fds, sizeof fds);
  // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE. Success is 1, the mark's one
  // byte.
  return sendmsg(callers, &message, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
}

bool TakeCaller(int callers, int& connection, int& door) {
  for (;;) {
    char mark = 0;
    iovec part{&mark, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(RoomFds * sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The close-on-exec flag is set as the descriptors arrive, leaving no moment in which an exec
    // could inherit them.
    const ssize_t n = recvmsg(callers, &message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    int fds[RoomFds];
    int count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      // cmsg_len counts the header too; with 4-byte ints, two descriptors leave 8 bytes, so 8 / 4
      // = 2.
      const int here = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
      for (int i = 0; i < here && count < RoomFds; ++i) std::memcpy(&fds[count++], CMSG_DATA(c) + i * sizeof(int), sizeof(int));
    }
    // MSG_CTRUNC means that control data did not fit, so the count alone would not prove the
    // message whole.
    if (mark == CallerMark && count == PassedFds && !(message.msg_flags & MSG_CTRUNC)) {
      connection = fds[0];
      door = fds[1];
      return true;
    }
    // Received descriptors are this process's own copies and would stay open if the message were
    // just skipped.
    for (int i = 0; i < count; ++i) close(fds[i]);
  }
}

}  // namespace ssh_front

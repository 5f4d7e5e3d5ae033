#include "tools/ssh_front/passed_caller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ssh_front {
namespace {

// A message as a peer might send it: any mark, any number of descriptors.
void SendRaw(int socket, char mark, const std::vector<int>& fds) {
  iovec part{&mark, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (!fds.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(rights), fds.data(), fds.size() * sizeof(int));
  }
  ASSERT_EQ(sendmsg(socket, &message, 0), 1);
}

bool SameFile(int a, int b) {
  struct stat x, y;
  return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Whether a pipe's read end is still open anywhere.
bool ReadEndOpen(int writeEnd) { return write(writeEnd, "x", 1) == 1 || errno != EPIPE; }

TEST(PassedCaller, TheTwoDescriptorsArriveAndMessagesThatAreNoCallerAreDroppedWithWhatTheyHeld) {
  signal(SIGPIPE, SIG_IGN);
  int callers[2], connection[2], door[2], stray[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, callers), 0);
  ASSERT_EQ(pipe(connection), 0);
  ASSERT_EQ(pipe(door), 0);
  ASSERT_EQ(pipe(stray), 0);
  SendRaw(callers[0], 'C', {stray[0]});                          // one descriptor
  SendRaw(callers[0], 'C', {stray[0], stray[0], stray[0]});      // three
  SendRaw(callers[0], 'X', {stray[0], stray[0]});                // not a caller's mark
  SendRaw(callers[0], 'C', {});                                  // none
  ASSERT_TRUE(PassCaller(callers[0], connection[0], door[0]));
  close(stray[0]);
  int taken = -1, takenDoor = -1;
  ASSERT_TRUE(TakeCaller(callers[1], taken, takenDoor));
  EXPECT_TRUE(SameFile(taken, connection[0]));
  EXPECT_TRUE(SameFile(takenDoor, door[0]));
  EXPECT_TRUE(fcntl(taken, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(takenDoor, F_GETFD) & FD_CLOEXEC);
  EXPECT_FALSE(ReadEndOpen(stray[1]));  // every copy the dropped messages brought was closed
  close(taken);
  close(takenDoor);
  // The server's end closed: the front's wait ends; the server's sends fail.
  close(callers[0]);
  EXPECT_FALSE(TakeCaller(callers[1], taken, takenDoor));
  close(callers[1]);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, callers), 0);
  close(callers[1]);
  EXPECT_FALSE(PassCaller(callers[0], connection[0], door[0]));
  EXPECT_EQ(errno, EPIPE);
  for (int fd : {callers[0], connection[0], connection[1], door[0], door[1], stray[1]}) close(fd);
}

}  // namespace
}  // namespace ssh_front

#include "host/door_forks.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(DoorForkRequestTest, WhatIsEncodedDecodesAsItWasAndNothingElseDoes) {
  const DoorForkRequest request{{"/usr/bin/quorla", "--dropfile", "/var/lib/quorla/DOOR32.SYS", ""},
                                {"QUORLA_LINE=fd:5,telnet", "HOME=/"},
                                {5, 6, 2}};
  const std::string bytes = EncodeDoorForkRequest(request);
  DoorForkRequest back;
  ASSERT_TRUE(DecodeDoorForkRequest(bytes, 3, back));
  EXPECT_EQ(back.Argv, request.Argv);
  EXPECT_EQ(back.Envp, request.Envp);
  EXPECT_EQ(back.Descriptors, request.Descriptors);

  const struct {
    const char* name;
    std::string bytes;
    size_t passed;
  } refused[] = {
      {"fewer descriptors passed than named", bytes, 2},
      {"more descriptors passed than named", bytes, 4},
      {"cut short", bytes.substr(0, bytes.size() - 1), 3},
      {"bytes after the last string", bytes + "x", 3},
      {"no command line", std::string("0\0" "0\0" "0\0", 6), 0},
      {"a count that is no number", std::string("1x\0" "0\0" "0\0" "a\0", 9), 0},
      {"more descriptors than a door takes", std::string("1\0" "0\0" "9\0", 6), 9},
      {"empty", "", 0},
  };
  for (const auto& c : refused) EXPECT_FALSE(DecodeDoorForkRequest(c.bytes, c.passed, back)) << c.name;

  DoorForkRequest huge = request;
  huge.Envp.push_back(std::string(MaxDoorForkRequestBytes, 'x'));
  EXPECT_EQ(EncodeDoorForkRequest(huge), "");
  huge.Envp.back() = std::string("A=B\0C", 5);  // a NUL would split the field
  EXPECT_EQ(EncodeDoorForkRequest(huge), "");
}

// The door the test forks: reports on its connection what it was started
// with, then ends with the status its command line names.
int ReportingDoor(int argc, char** argv, char** envp) {
  const int line = std::atoi(argv[1]);
  std::string report = std::to_string(argc) + " " + argv[2] + " " + (envp[0] ? envp[0] : "") + " " +
                       (getenv("DOOR_TEST") ? getenv("DOOR_TEST") : "unset") + " session:" +
                       (getsid(0) == getpid() ? "own" : "shared") + " open:";
  for (int fd = 3; fd < 64; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) report += " " + std::to_string(fd);
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  report += sigismember(&mask, SIGCHLD) ? " blocked" : " unblocked";
  if (write(line, report.data(), report.size()) < 0) return 99;
  return std::atoi(argv[3]);
}

DoorForkAnswer NextAnswer(int socket) {
  pollfd watch = {socket, POLLIN, 0};
  EXPECT_EQ(poll(&watch, 1, 10000), 1);
  DoorForkAnswer answer;
  EXPECT_TRUE(ReadDoorForkAnswer(socket, answer));
  return answer;
}

// The waiting door in a process of its own, a caller's line passed at
// descriptor 40: the door gets it there and nothing else of the waiting
// door's, its own session and environment, no signal blocked; its start and
// its end are answered; the waiting door ends when the server's end closes.
TEST(DoorForksTest, EachDoorGetsItsLineAtItsNumberAndItsEndIsTold) {
  int pair[2], line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  const pid_t waiting = fork();
  if (waiting == 0) {
    close(pair[0]);
    close(line[0]);
    close(line[1]);  // the door gets its line passed, as from the server
    char* argv[] = {const_cast<char*>("door"), nullptr};
    _exit(ServeDoorForks(pair[1], argv, ReportingDoor));
  }
  close(pair[1]);
  const DoorForkRequest request{{"door", "40", "first", "7"}, {"DOOR_TEST=yes"}, {40}};
  ASSERT_TRUE(SendDoorForkRequest(pair[0], request, {line[1]}));
  close(line[1]);
  const DoorForkAnswer started = NextAnswer(pair[0]);
  EXPECT_EQ(started.Kind, DoorForkAnswerKind::Started);
  ASSERT_GT(started.Pid, 0);
  EXPECT_EQ(started.Value, 0);

  std::string report;
  char buffer[512];
  ssize_t got;
  while ((got = read(line[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
  EXPECT_EQ(report, "4 first DOOR_TEST=yes yes session:own open: 40 unblocked");
  const DoorForkAnswer ended = NextAnswer(pair[0]);
  EXPECT_EQ(ended.Kind, DoorForkAnswerKind::Ended);
  EXPECT_EQ(ended.Pid, started.Pid);
  EXPECT_TRUE(WIFEXITED(ended.Value) && WEXITSTATUS(ended.Value) == 7);

  // A packet that is no request is answered as a door not started.
  ASSERT_EQ(send(pair[0], "junk", 4, 0), 4);
  const DoorForkAnswer refused = NextAnswer(pair[0]);
  EXPECT_EQ(refused.Kind, DoorForkAnswerKind::Started);
  EXPECT_EQ(refused.Pid, 0);
  EXPECT_EQ(refused.Value, EPROTO);

  close(pair[0]);
  int status;
  ASSERT_EQ(waitpid(waiting, &status, 0), waiting);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(line[0]);
}

TEST(DoorForksTest, OnlyTheExactFormIsTheWaitingDoors) {
  const struct {
    std::vector<const char*> argv;
    int fd;
  } cases[] = {
      {{"quorla", "--fork-doors", "7"}, 7},
      {{"quorla", "--fork-doors", "2"}, -1},
      {{"quorla", "--fork-doors", "7x"}, -1},
      {{"quorla", "--fork-doors"}, -1},
      {{"quorla", "--fork-doors", "7", "1"}, -1},
      {{"quorla", "1"}, -1},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    EXPECT_EQ(DoorForksDescriptor(static_cast<int>(c.argv.size()), argv.data()), c.fd) << c.argv.size();
  }
}

}  // namespace
}  // namespace host

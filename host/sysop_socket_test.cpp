/*
 * Drives the sysop socket as its clients would, over real Unix sockets in a temporary directory,
 * with door and clients sharing one thread. The door takes nothing in until a test runs the
 * machine, so a test sends first, lets host time pass and only then reads, mostly without
 * blocking. Answers are checked on the client's side; typed keys are checked on the machine's
 * side, by reading them or by the room left in the key queue. The fixture boots the machine before
 * a test and closes the socket after it.
 */
#include "host/sysop_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/key_queue.h"
#include "host/screen_line.h"
#include "pc/bios.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/testing/temp_dir.h"
#include "pc/testing/test_machine.h"
#include "pc/testing/descriptors.h"

namespace host {
namespace {

// Succeeds as soon as the kernel queues the connection on the listener, before the door has
// accepted it. A valid descriptor therefore does not yet mean that the client was admitted; -1
// means nobody listens.
int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Lets the machine run a little: its services take in connections and requests.
void RunMachine() { pc::WaitUntil(pc::HostNow() + 2000); }

// Sends a request line and answers the answer line, running the machine
// until it has come.
std::string Ask(int fd, const std::string& request) {
  const std::string line = request + "\n";
  EXPECT_EQ(send(fd, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
  std::string answer;
  // At most 100 rounds of 2 ms host time. Whatever has arrived by the last newline is returned as
  // one answer, so this suits a client with no other request open and no screen lines on their
  // way.
  for (int round = 0; round < 100; ++round) {
    RunMachine();
    char buffer[20000];
    ssize_t count;
    while ((count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) answer.append(buffer, count);
    if (answer.ends_with('\n')) {
      answer.pop_back();
      return answer;
    }
  }
  ADD_FAILURE() << "no answer to " << request;
  return answer;
}

// Everything the socket holds for the client now, split into lines.
std::vector<std::string> ReceivedLines(int fd, std::string& partial) {
  char buffer[65536];
  ssize_t count;
  while ((count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) partial.append(buffer, count);
  std::vector<std::string> lines;
  size_t end;
  // A screen line is about 8 KB and may arrive in pieces; the unfinished tail stays in partial for
  // the next call, so callers must pass the same string again.
  while ((end = partial.find('\n')) != std::string::npos) {
    lines.push_back(partial.substr(0, end));
    partial.erase(0, end + 1);
  }
  return lines;
}

// Must equal the socket's WatchIntervalMicros, which is local to its own file: 33333 microseconds.
constexpr int64_t WatchStep = 1000000 / 30;

// The peak since the process began, in kilobytes on Linux. It never falls, so a difference shows
// only growth past the earlier peak.
long MaxResidentKilobytes() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct SysopSocket : ::testing::Test {
  // Directory and Path are built from Temp, so the three members must keep this order.
  pc::testing::TempDir Temp{"sysop"};
  std::string Directory = Temp.Path.string();
  std::string Path = Directory + "/sysop";
  void SetUp() override {
    pc::testing::BootTestMachine();
    // Lets keyboard reads draw on the key queue, where the socket puts what clients type.
    pc::HostKeyQueueTake = TakeQueuedKeystroke;
  }
  // Runs after a failed assertion too, and does nothing when the test has already closed the
  // socket.
  void TearDown() override { CloseSysopSocket(); }
  // Not part of SetUp, so that a test can first prepare the path or the umask.
  void Open() {
    std::string error;
    ASSERT_TRUE(OpenSysopSocket(Path, error)) << error;
  }
};

// Ask waits for each "ok" before the next request goes out, which fixes the order between the two
// clients.
TEST_F(SysopSocket, KeysAndTextFromSeveralClientsReachTheProgramInOrder) {
  Open();
  const int first = Connect(Path), second = Connect(Path);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(Ask(first, "key Alt-X F1  enter"), "ok");
  EXPECT_EQ(Ask(second, "text h\xC3\xA9llo"), "ok");
  const std::string line(40, 'q');  // more than the BIOS buffer holds
  EXPECT_EQ(Ask(first, "text " + line), "ok");
  // A key without a character reads as 0 and then its scan code, so Alt-X gives 0, 0x2D. The two
  // UTF-8 bytes of the accented e arrive as the single CP437 byte 0x82.
  const char expected[] = {0, 0x2D, 0, 0x3B, '\r', 'h', '\x82', 'l', 'l', 'o'};
  for (const char c : expected) EXPECT_EQ(pc::ReadKey(), c);
  for (const char c : line) EXPECT_EQ(pc::ReadKey(), c);
  EXPECT_FALSE(pc::KeyPressed());
  close(first);
  close(second);
}

TEST_F(SysopSocket, ScreenShowsTextMemoryAndTheCursor) {
  Open();
  pc::GotoXY(10, 5);
  pc::SetTextAttr(0x1E);
  pc::Write("Hi");
  const int client = Connect(Path);
  const std::string answer = Ask(client, "screen");
  const std::string head = "screen 80 25 12 5 ";
  ASSERT_TRUE(answer.starts_with(head)) << answer.substr(0, 40);
  const std::string hex = answer.substr(head.size());
  // Each of the 80 x 25 cells takes four hex digits, two for the character and two for the
  // attribute.
  ASSERT_EQ(hex.size(), 80u * 25 * 4);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Row 5, column 10 is cell 4 * 80 + 9 = 329, at digit 1316. "H" is 48, "i" is 69, and both carry
  // attribute 1e.
  EXPECT_EQ(hex.substr(((5 - 1) * 80 + (10 - 1)) * 4, 8), "481e691e");
  EXPECT_EQ(hex.substr(0, 4), "2007");  // a cleared cell
  close(client);
}

TEST_F(SysopSocket, BadRequestsAnswerAnErrorAndTypeNothing) {
  Open();
  const int client = Connect(Path);
  // The first and third cases begin with input that is good by itself, which must not be typed
  // when a later part fails.
  struct Case {
    std::string Request;
    std::string Answer;
  } cases[] = {
      {"key Alt-X Bogus F1", "error unknown key Bogus"},
      {"key", "error key needs at least one key name"},
      {"text ok\xE2\x82\xAC", "error U+20AC has no CP437 character"},
      {"text a\xFF", "error the text is not valid UTF-8"},
      {"screen please", "error screen takes nothing after it"},
      {"type x", "error unknown request type"},
      {"", "error empty request"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(client, c.Request), c.Answer) << c.Request;
  EXPECT_EQ(KeyQueueRoom(), KeyQueueCapacity);
  EXPECT_TRUE(pc::KeyboardBufferEmpty());
  close(client);
}

TEST_F(SysopSocket, TheFileIsOwnerOnlyAndRemovedAtClose) {
  // With the umask cleared, the 0600 checked below can only come from the mask OpenSysopSocket
  // sets itself: 0777 without 0177.
  const mode_t before = umask(0);
  Open();
  umask(before);
  struct stat info;
  ASSERT_EQ(stat(Path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const int client = Connect(Path);
  // The answer shows that the client was accepted, so the close below has a client to drop.
  EXPECT_EQ(Ask(client, "key Esc"), "ok");
  CloseSysopSocket();
  EXPECT_NE(stat(Path.c_str(), &info), 0);
  EXPECT_EQ(errno, ENOENT);
  char byte;
  EXPECT_EQ(recv(client, &byte, 1, 0), 0);  // the client was let go
  close(client);
}

TEST_F(SysopSocket, OtherUsersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Open();
  // The other user must be able to pass through the directory to reach the socket at all.
  chmod(Directory.c_str(), 0755);
  chmod(Path.c_str(), 0666);  // only the credential check stands in the way now
  // The kernel records the peer's credentials at connect time, so only the connect needs the other
  // user id.
  ASSERT_EQ(seteuid(65534), 0);
  const int stranger = Connect(Path);
  ASSERT_EQ(seteuid(0), 0);
  ASSERT_GE(stranger, 0);
  // Sent before the door first runs, so that a missing credential check would show up as a typed
  // F1.
  const std::string request = "key F1\n";
  send(stranger, request.data(), request.size(), MSG_NOSIGNAL);
  RunMachine();
  char byte;
  // Closing a socket that still holds an unread request can reach the peer as a reset (-1) instead
  // of an end of stream (0); either will do.
  EXPECT_LE(recv(stranger, &byte, 1, MSG_DONTWAIT), 0);
  EXPECT_EQ(KeyQueueRoom(), KeyQueueCapacity);
  const int own = Connect(Path);
  EXPECT_EQ(Ask(own, "key F1"), "ok");
  close(stranger);
  close(own);
}

TEST_F(SysopSocket, AStaleSocketIsReplacedALiveOneOrAnotherFileIsNot) {
  {
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, Path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);  // the file stays behind, nobody listening
  }
  Open();
  std::string error;
  // The second open fails while probing the path, before it touches the listener, so the close
  // below still ends the first one.
  EXPECT_FALSE(OpenSysopSocket(Path, error));
  EXPECT_EQ(error, "another program listens on " + Path);
  CloseSysopSocket();

  const std::string plain = Directory + "/plain";
  std::fclose(std::fopen(plain.c_str(), "w"));
  EXPECT_FALSE(OpenSysopSocket(plain, error));
  EXPECT_EQ(error, plain + " exists and is not a socket");
  struct stat info;
  // The refusal must come before any unlink: the plain file is still there.
  EXPECT_EQ(stat(plain.c_str(), &info), 0);
  unlink(plain.c_str());
}

TEST_F(SysopSocket, AClientThatStopsReadingIsDroppedAndOthersGoOn) {
  Open();
  const int idle = Connect(Path);
  std::string requests;
  // 33 answers of about 8 KB already pass the 256 KiB bound, so 100 requests are plenty.
  for (int i = 0; i < 100; ++i) requests += "screen\n";
  ASSERT_EQ(send(idle, requests.data(), requests.size(), 0), static_cast<ssize_t>(requests.size()));
  for (int round = 0; round < 10; ++round) RunMachine();
  const int other = Connect(Path);
  EXPECT_EQ(Ask(other, "key Tab"), "ok");
  size_t received = 0;
  char buffer[65536];
  ssize_t count;
  while ((count = recv(idle, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) received += count;
  EXPECT_EQ(count, 0);  // the end of the stream: the door let the client go
  // 18 bytes of head, 8000 hex digits and a newline make one answer; 100 of them would be 801,900
  // bytes, and the client must have got less.
  EXPECT_LT(received, requests.size() / 7 * (18 + 8000 + 1));
  close(idle);
  close(other);
}

TEST_F(SysopSocket, AWatcherGetsAtMostThirtyScreensASecondAndAlwaysTheLast) {
  Open();
  const int client = Connect(Path);
  const std::string request = "watch\n";
  send(client, request.data(), request.size(), 0);
  RunMachine();
  std::string partial;
  std::vector<std::string> lines = ReceivedLines(client, partial);
  // Watching starts with the interval counted as already passed, so the first screen follows the
  // "ok" in the same run.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ok");
  EXPECT_TRUE(lines[1].starts_with("screen 80 25 1 1 ")) << lines[1].substr(0, 20);

  // A second of the program writing a digit each millisecond.
  const int64_t start = pc::HostNow();
  lines.clear();
  for (int i = 0; i < 1000; ++i) {
    pc::GotoXY(1, 1);
    pc::Write(std::string(1, static_cast<char>('0' + i % 10)));
    pc::testing::AdvanceHostMicros(1000);
    pc::TakeHostEvents();
    for (std::string& line : ReceivedLines(client, partial)) lines.push_back(std::move(line));
  }
  pc::Write("!");
  pc::WaitUntil(pc::HostNow() + WatchStep);  // the last change goes out within one step
  const int64_t elapsed = pc::HostNow() - start;
  for (std::string& line : ReceivedLines(client, partial)) lines.push_back(std::move(line));
  // For 1,033,333 microseconds this allows 30 + 1 = 31 lines.
  EXPECT_LE(lines.size(), static_cast<size_t>(elapsed * 30 / 1000000 + 1));
  // The lower bound catches a limit that holds back too much: with a look each millisecond, a line
  // about every 34 ms makes some 29 a second.
  EXPECT_GE(lines.size(), 25u);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]);
  ScreenImage last;
  ASSERT_TRUE(ParseScreenLine(lines.back(), last));
  // Memory has two bytes a cell, so index 2 is the second character. The cursor stands in the
  // third column, which is 2 here because the image counts from 0.
  EXPECT_EQ(last.Memory[0], '9');
  EXPECT_EQ(last.Memory[2], '!');
  EXPECT_EQ(last.CursorColumn, 2);

  // The same text again changes nothing to be seen; unwatch ends the lines.
  pc::GotoXY(1, 1);
  pc::Write("9!");
  // Three intervals pass, so the silence comes from the unchanged line and not from the rate
  // limit.
  pc::testing::AdvanceHostMicros(100000);
  RunMachine();
  EXPECT_TRUE(ReceivedLines(client, partial).empty());
  EXPECT_EQ(Ask(client, "unwatch"), "ok");
  // This does change the screen, so only the unwatch can explain that no line comes.
  pc::Write("more");
  pc::testing::AdvanceHostMicros(100000);
  RunMachine();
  EXPECT_TRUE(ReceivedLines(client, partial).empty());
  EXPECT_EQ(Ask(client, "help"), "help key NAME... | text STRING | screen | watch | unwatch | status | help");
  close(client);
}

TEST_F(SysopSocket, AWatcherThatStopsReadingIsDroppedAndLogged) {
  Open();
  const int watcher = Connect(Path);
  const std::string request = "watch\n";
  send(watcher, request.data(), request.size(), 0);
  ::testing::internal::CaptureStderr();
  // Each round changes the text and moves on one full interval, so each can send a line: some 4.8
  // MB in all, far past the 256 KiB bound.
  for (int i = 0; i < 600; ++i) {  // 20 s of a screen changing all the time
    pc::GotoXY(1, 1 + i % 25);
    pc::Write(std::to_string(i));
    pc::testing::AdvanceHostMicros(WatchStep);
    pc::TakeHostEvents();
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("sysop client dropped: "), std::string::npos) << log;
  EXPECT_NE(log.find(" bytes of answers unread"), std::string::npos) << log;
  char buffer[65536];
  ssize_t count;
  // Lines sent before the drop are still readable; only after them does recv report the end of the
  // stream.
  while ((count = recv(watcher, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
  }
  EXPECT_EQ(count, 0);
  const int other = Connect(Path);
  EXPECT_EQ(Ask(other, "key Tab"), "ok");
  close(watcher);
  close(other);
}

TEST_F(SysopSocket, AFloodOfScreenRequestsNeverHoldsMoreThanTheBound) {
  Open();
  const int flooder = Connect(Path);
  std::string requests;
  while (requests.size() + 7 < 60 * 1024) requests += "screen\n";  // 8 KiB answers each: 70 MB in all
  const long before = MaxResidentKilobytes();
  ASSERT_EQ(send(flooder, requests.data(), requests.size(), 0), static_cast<ssize_t>(requests.size()));
  for (int round = 0; round < 10; ++round) RunMachine();
  // Answering the whole flood at once would add about 70 MB; stopping just past 256 KiB stays far
  // below these 8 MiB.
  EXPECT_LT(MaxResidentKilobytes() - before, 8 * 1024);
  char byte;
  while (recv(flooder, &byte, 1, MSG_DONTWAIT) > 0) {
  }
  EXPECT_EQ(recv(flooder, &byte, 1, MSG_DONTWAIT), 0);  // dropped
  close(flooder);
}

TEST_F(SysopSocket, ClientsAreBoundedAndOutOfDescriptorsTheSocketWaitsASecond) {
  Open();
  std::vector<int> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(Connect(Path));
    // Waiting for the answer makes sure this client holds one of the 16 places before the next
    // connects.
    EXPECT_EQ(Ask(clients.back(), "key Tab"), "ok");
  }
  const int extra = Connect(Path);
  RunMachine();
  char byte;
  EXPECT_EQ(recv(extra, &byte, 1, MSG_DONTWAIT), 0) << "the seventeenth client is closed";
  close(extra);
  for (int fd : clients) close(fd);
  // The door sees the ends of the streams here and frees the 16 places; otherwise the next client
  // would be refused.
  RunMachine();

  // Connected before the descriptors run out, because the client's own socket needs one too. It
  // waits in the listener's queue.
  const int waiting = Connect(Path);
  {
    // The shortage ends with this block, so afterwards only the pause keeps the client waiting.
    pc::testing::DescriptorsUsedUp full;
    ASSERT_TRUE(full.Lowered);
    RunMachine();  // the accept fails: the socket pauses
  }
  const std::string line = "screen\n";
  ASSERT_EQ(send(waiting, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
  for (int round = 0; round < 10; ++round) RunMachine();
  // Ten runs pass about 20 ms of the second. -1 means no data yet but still connected, where 0
  // would mean closed.
  EXPECT_EQ(recv(waiting, &byte, 1, MSG_DONTWAIT), -1) << "answered during the pause";
  pc::WaitUntil(pc::HostNow() + 1000000);
  std::string partial;
  std::vector<std::string> lines;
  for (int round = 0; round < 100 && lines.empty(); ++round) {
    RunMachine();
    lines = ReceivedLines(waiting, partial);
  }
  EXPECT_EQ(lines.size(), 1u) << "the screen answered once the pause was over";
  close(waiting);
}

}  // namespace
}  // namespace host

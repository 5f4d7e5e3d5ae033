#include "tools/serve/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/line_tcp.h"
#include "pc/testing/descriptors.h"
#include "pc/testing/temp_dir.h"
#include "tools/serve/doors.h"
#include "tools/serve/handover.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/peer.h"

namespace serve {
namespace {

const std::string Prompt = "your name or alias, please: ";
const std::string TooMany = "Too many callers are connecting; please call again later.\r\n";

struct ServerTest : ::testing::Test {
  pc::testing::TempDir Temp{"serve"};
  std::string Dir = Temp.Path.string();
  Server S;
  int Port = 0;
  std::vector<int> Clients;

  void SetUp() override { Door("exec sleep 30"); }
  void TearDown() override {
    KillDoors();
    for (const RunningDoor& door : S.Doors) waitpid(door.Pid, nullptr, 0);
    DropCallers(S);
    for (int fd : Clients) close(fd);
  }

  // The door program: a shell script of `body`.
  void Door(const std::string& body) {
    std::ofstream(Dir + "/door") << "#!/bin/sh\n" << body << "\n";
    chmod((Dir + "/door").c_str(), 0700);
  }

  void Start(ServeOptions options, ListenerKind kind = ListenerKind::Telnet,
             host::LineCharset charset = host::LineCharset::Cp437) {
    ServeContext context;
    context.Options = options;
    context.Settings.Utf8 = charset;
    context.Settings.NodeDirectory = Dir + "/nodes";
    context.DoorProgram = Dir + "/door";
    context.Config = Dir + "/quorla.conf";
    S = MakeServer(context);
    std::string reason;
    const int fd = host::ListenTcp("127.0.0.1", "0", reason, 1024);
    ASSERT_GE(fd, 0) << reason;
    S.Listeners.push_back({fd, kind});
    Port = host::BoundPort(fd);
  }

  // A caller's connection from a loopback address of its own.
  int Connect(const char* from = "127.0.0.1") {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, from, &address.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    address.sin_port = htons(static_cast<uint16_t>(Port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval wait = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    Clients.push_back(fd);
    return fd;
  }

  // Polls without waiting and steps, `rounds` times.
  void Step(int64_t now, int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
      std::vector<pollfd> fds = ServerWatches(S);
      poll(fds.data(), fds.size(), 0);
      StepServer(S, fds, now);
    }
  }

  static std::string ReadNow(int fd) {
    std::string got;
    char bytes[65536];
    ssize_t count;
    while ((count = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) got.append(bytes, static_cast<size_t>(count));
    return got;
  }
  static std::string ReadToClose(int fd) {
    std::string got;
    char bytes[65536];
    ssize_t count;
    while ((count = recv(fd, bytes, sizeof bytes, 0)) > 0) got.append(bytes, static_cast<size_t>(count));
    return got;
  }
  static void SendText(int fd, const std::string& text) {
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // The door's line as the door got it, once it has written it.
  std::string DoorLine() {
    std::string line;
    for (int i = 0; i < 5000 && line.empty(); ++i, usleep(1000)) std::getline(std::ifstream(Dir + "/door.out"), line);
    return line;
  }
  void KillDoors() {
    for (const RunningDoor& door : S.Doors) kill(door.Pid, SIGKILL);
  }
  // Waits for every door to end (they were killed), reaping them.
  void ReapAll() {
    for (int i = 0; i < 5000 && !S.Doors.empty(); ++i) {
      ReapServerDoors(S);
      usleep(1000);
    }
  }
};

TEST_F(ServerTest, CallersLoggingInHoldNoNodeUntilTheyHaveANameAndADoor) {
  ServeOptions options;
  options.Nodes = 1;
  Start(options);
  const int ann = Connect(), bea = Connect();
  Step(0);
  EXPECT_NE(ReadNow(ann).find(Prompt), std::string::npos);
  EXPECT_NE(ReadNow(bea).find(Prompt), std::string::npos);
  EXPECT_EQ(S.Nodes.States[0], NodeState::Free);
  SendText(ann, "Ann\r\n");
  Step(10);
  ASSERT_EQ(S.Doors.size(), 1u);
  EXPECT_EQ(S.Doors[0].Node, 1);
  EXPECT_EQ(S.Nodes.States[0], NodeState::Door);
  const int late = Connect();  // the only node runs a door: told at once
  Step(20);
  EXPECT_EQ(ReadToClose(late), AllBusy);
  SendText(bea, "Bea\r\n");  // logged in, but no node is free
  Step(30);
  EXPECT_TRUE(ReadToClose(bea).ends_with(AllBusy));
  EXPECT_TRUE(S.Callers.empty());
  KillDoors();
  ReapAll();
  EXPECT_EQ(S.Nodes.States[0], NodeState::Free);
  const int next = Connect();
  Step(40);
  EXPECT_NE(ReadNow(next).find(Prompt), std::string::npos);
}

TEST_F(ServerTest, CallersLoggingInAreBoundedOverallAndPerAddress) {
  ServeOptions options;
  options.MaxConnecting = 4;
  options.MaxConnectingPerAddress = 2;
  Start(options);
  struct Case {
    const char* From;
    bool Taken;
  } cases[] = {
      {"127.0.0.2", true}, {"127.0.0.2", true}, {"127.0.0.2", false},  // the address's limit
      {"127.0.0.3", true}, {"127.0.0.3", true}, {"127.0.0.4", false},  // the overall limit
  };
  std::vector<int> taken;
  for (const Case& c : cases) {
    const int fd = Connect(c.From);
    Step(0);
    if (c.Taken)
      taken.push_back(fd);
    else
      EXPECT_EQ(ReadToClose(fd), TooMany) << c.From;
  }
  EXPECT_EQ(S.Callers.size(), 4u);
  EXPECT_EQ(S.CallersFrom["127.0.0.2"], 2);
  shutdown(taken[0], SHUT_WR);  // one from 127.0.0.2 leaves
  Step(1);
  EXPECT_EQ(S.CallersFrom["127.0.0.2"], 1);
  const int again = Connect("127.0.0.4");
  Step(2);
  EXPECT_EQ(S.Callers.size(), 4u);
  EXPECT_NE(ReadNow(again).find(Prompt), std::string::npos);
}

TEST_F(ServerTest, TheLoginDeadlineHoldsWhateverTheCallerSends) {
  ServeOptions options;
  options.LoginSeconds = 5;
  Start(options);
  const int typist = Connect();
  Step(0);
  for (int64_t now = 0; now < 5000; now += 700) {
    SendText(typist, "x");
    Step(now);
    ASSERT_EQ(S.Callers.size(), 1u) << now;
  }
  EXPECT_EQ(MillisToNextDeadline(S, 4900), 100);
  Step(5000);
  EXPECT_TRUE(S.Callers.empty());
  EXPECT_NE(ReadToClose(typist).find("Time to log in is up. Goodbye."), std::string::npos);
}

TEST_F(ServerTest, ACallersInputIsBoundedPerWakeUpAndOverTheLogin) {
  Start({});
  const int flood = Connect();
  Step(0);
  SendText(flood, std::string(3 * MaxLoginReadBytes, 'f'));
  Step(1, 1);
  ASSERT_EQ(S.Callers.size(), 1u);
  EXPECT_EQ(S.Callers.begin()->second.BytesIn, MaxLoginReadBytes);
  SendText(flood, std::string(MaxLoginBytes, 'f'));
  Step(2, 8);
  EXPECT_TRUE(S.Callers.empty());
}

TEST_F(ServerTest, OutOfDescriptorsAcceptingPausesForAMomentAndComesBack) {
  Start({});
  Connect();
  {
    pc::testing::DescriptorsUsedUp full;
    ASSERT_TRUE(full.Lowered);
    Step(0);
  }
  EXPECT_EQ(S.AcceptPausedUntil, AcceptPauseMillis);
  EXPECT_EQ(ServerWatches(S)[0].events, 0) << "the listener is not watched while paused";
  EXPECT_EQ(MillisToNextDeadline(S, 0), AcceptPauseMillis);
  Step(AcceptPauseMillis - 1);
  EXPECT_TRUE(S.Callers.empty());
  Step(AcceptPauseMillis);
  EXPECT_EQ(S.Callers.size(), 1u);
  EXPECT_EQ(S.AcceptPausedUntil, 0);
}

TEST_F(ServerTest, AnRloginCallerReachesItsDoorWithItsLineDropFileAndTypeAhead) {
  // The door writes what it was given: its line, its drop file, the first bytes on the line.
  Door("fd=${QUORLA_COM1#fd:}; fd=${fd%%,*}\n"
       "{ echo \"$QUORLA_COM1\"; cat \"$2\"; eval \"head -c 7 <&$fd\"; } > \"$0.out.tmp\"\n"
       "mv \"$0.out.tmp\" \"$0.out\"");
  Start({}, ListenerKind::Rlogin);
  const int bbs = Connect();
  SendText(bbs, std::string("\0Rita\0rita\0ansi/38400\0typed!\n", 29));
  Step(0);
  ASSERT_EQ(S.Doors.size(), 1u);
  char answer = 1;
  EXPECT_EQ(recv(bbs, &answer, 1, 0), 1);
  EXPECT_EQ(answer, '\0');
  std::string out;
  for (int i = 0; i < 5000 && out.empty(); ++i, usleep(1000)) {
    std::ifstream file(Dir + "/door.out");
    out.assign(std::istreambuf_iterator<char>(file), {});
  }
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  EXPECT_TRUE(line.starts_with("fd:") && line.ends_with(",rlogin")) << line;  // no telnet on rlogin
  std::getline(lines, line);
  EXPECT_EQ(line, "1\r");  // a plain byte stream
  EXPECT_NE(out.find("\r\nRita\r\nRita\r\n"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("typed!\n")) << out;
}

// Under utf8 = auto the probe goes out first and the prompt only once it is
// decided: by the caller's answers at once, or at the end of its second.
TEST_F(ServerTest, TheProbeFindsTheCallersCharacterSetBeforeTheNamePrompt) {
  Door("echo \"$QUORLA_COM1\" > \"$0.out.tmp\"; mv \"$0.out.tmp\" \"$0.out\"; exec sleep 30");
  const struct {
    const char* Name;
    std::string Answer;
    int64_t PromptAt;
    const char* Line;
  } cases[] = {
      {"UTF-8 terminal", "\x1b[1;1R\x1b[1;2R", 0, ",telnet,utf8"},
      {"code page 437 terminal", "\x1b[3;1R\x1b[3;3R", 0, ",telnet"},
      {"silent", "", 1000, ",telnet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(Dir + "/door.out");
    Start({}, ListenerKind::Telnet, host::LineCharset::Auto);
    const int caller = Connect();
    Step(0);
    EXPECT_NE(ReadNow(caller).find("\x1b[6n\xC3\xA9\x1b[6n"), std::string::npos);
    if (!c.Answer.empty()) SendText(caller, c.Answer);
    Step(c.PromptAt - 1 < 0 ? 0 : c.PromptAt - 1);
    if (c.PromptAt > 0) {
      EXPECT_EQ(ReadNow(caller).find(Prompt), std::string::npos) << "no prompt before the deadline";
    }
    Step(c.PromptAt);
    EXPECT_NE(ReadNow(caller).find(Prompt), std::string::npos);
    SendText(caller, "Cy\r\n");
    Step(c.PromptAt + 10);
    const std::string line = DoorLine();
    EXPECT_TRUE(line.starts_with("fd:") && line.ends_with(c.Line)) << line;
    KillDoors();
    ReapAll();
    DropCallers(S);
  }
}

TEST(DoorLine, EachKindsFiltersAndTheCharacterSet) {
  using host::LineCharset;
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Telnet, LineCharset::Cp437), 5), "fd:5,telnet");
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Telnet, LineCharset::Utf8), 5), "fd:5,telnet,utf8");
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Rlogin, LineCharset::Utf8), 7), "fd:7,rlogin,utf8");
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Rlogin, LineCharset::Auto), 7), "fd:7,rlogin,utf8=auto");
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Ssh, LineCharset::Cp437), 8), "fd:8,ssh");
}

TEST(Peer, ALocalSocketIsNamedByItsUserAndAPipeHasNoPeer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string host;
  EXPECT_EQ(DescribePeer(pair[0], host), "local uid " + std::to_string(geteuid()));
  EXPECT_EQ(host, "local");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_EQ(DescribePeer(pipeFds[0], host), "?");
  for (int fd : {pair[0], pair[1], pipeFds[0], pipeFds[1]}) close(fd);
}

}  // namespace
}  // namespace serve

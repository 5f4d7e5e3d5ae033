/*
 * Drives a Server through its public functions over real loopback sockets, with time passed in as
 * plain numbers so that deadlines arrive without waiting. The fixture writes a shell script as the
 * door program, opens listeners on free ports and makes the client connections. A connection or
 * text sent by a client is seen by the server only at the next Step, which polls and calls
 * StepServer. The tests then compare what the client's socket received with the server's own
 * tables and counts. The tests at the end check the door's line value and the peer's name without
 * a server.
 */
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

#include <algorithm>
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
// A copy of the text in server.cpp, where it sits in an unnamed namespace and can't be reached
// from here; change both together.
const std::string TooMany = "Too many callers are connecting; please call again later.\r\n";

// Temp is declared before Dir because Dir is initialized from its path, and it outlives the other
// members, so the directory is still there while they are destroyed.
struct ServerTest : ::testing::Test {
  pc::testing::TempDir Temp{"serve"};
  std::string Dir = Temp.Path.string();
  Server S;
  int Port = 0;
  // Every descriptor Connect made, closed in TearDown so that a test stopped early by an ASSERT
  // leaks none.
  std::vector<int> Clients;

  // The default door keeps its node taken until it is killed. With exec the sleep replaces the
  // shell and keeps its process id, so a signal to that id ends the sleep itself.
  void SetUp() override { Door("exec sleep 30"); }
  // The kill comes before the wait: without it waitpid would block until each door's sleep ran
  // out.
  void TearDown() override {
    KillDoors();
    for (const RunningDoor& door : S.Doors) waitpid(door.Pid, nullptr, 0);
    DropCallers(S);
    for (int fd : Clients) close(fd);
  }

  // The door program: a shell script of `body`.
  void Door(const std::string& body) {
    // The stream is a temporary, so the script is flushed and closed by the end of this statement,
    // before a door can be started from it.
    std::ofstream(Dir + "/door") << "#!/bin/sh\n" << body << "\n";
    chmod((Dir + "/door").c_str(), 0700);
  }

  // Replaces S as a whole without closing what the old one held, so a test that starts twice calls
  // DropCallers in between.
  void Start(ServeOptions options, ListenerKind kind = ListenerKind::Telnet,
             host::LineCharset charset = host::LineCharset::Cp437, WebSettings web = {}) {
    ServeContext context;
    context.Options = options;
    context.Settings.Utf8 = charset;
    context.Settings.NodeDirectory = Dir + "/nodes";
    context.DoorProgram = Dir + "/door";
    context.Config = Dir + "/quorla.conf";
    context.Web = web;
    // MakeServer reads the page files here, so a test that serves a page has to write it before
    // Start.
    S = MakeServer(context);
    Port = AddListener(kind);
  }

  // Another listener; answers its port (Connect calls the last one added).
  int AddListener(ListenerKind kind) {
    std::string reason;
    // Port "0" lets the kernel pick a free port, which BoundPort then reads back.
    const int fd = host::ListenTcp("127.0.0.1", "0", reason, 1024);
    EXPECT_GE(fd, 0) << reason;
    S.Listeners.push_back({fd, kind, 0});
    return Port = host::BoundPort(fd);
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
    // Succeeds once the kernel has queued the connection on the listener, before the server has
    // accepted it.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Bounds each blocking read to five seconds, so a connection the server fails to close gives a
    // failed check and not a hung test.
    timeval wait = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    Clients.push_back(fd);
    return fd;
  }

  // Callers logging in, not those closing.
  size_t LoggingIn() const { return S.Callers.size() - S.ClosingCallers; }

  // Polls without waiting and steps, `rounds` times.
  void Step(int64_t now, int rounds = 3) {
    // One round is seldom enough: StepServer serves callers before listeners, so a connection
    // accepted in round one has its first input read in round two at the earliest.
    for (int i = 0; i < rounds; ++i) {
      std::vector<pollfd> fds = ServerWatches(S);
      poll(fds.data(), fds.size(), 0);
      StepServer(S, fds, now);
    }
  }

  // Takes what has already arrived and does not wait. An empty result means either nothing sent or
  // a closed connection.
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
    // MSG_NOSIGNAL turns a write to a closed connection into a failed check; otherwise SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // The door's line as the door got it, once it has written it.
  std::string DoorLine() {
    std::string line;
    // Tries up to 5000 times, a millisecond apart. The door scripts write a temporary file and
    // rename it, so a line found here is a whole one.
    for (int i = 0; i < 5000 && line.empty(); ++i, usleep(1000)) std::getline(std::ifstream(Dir + "/door.out"), line);
    return line;
  }
  void KillDoors() {
    // Only signals: the doors stay in S.Doors, and their nodes stay taken, until ReapAll or
    // TearDown collects them.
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
  // Two callers for one node: both are greeted, since a node is taken only at the hand-over to a
  // door.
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
  // Bea was admitted while the node was still free, so her busy line comes from the failed
  // hand-over, after whatever her login had sent. The late caller, refused at admission, hears
  // that line alone.
  EXPECT_TRUE(ReadToClose(bea).ends_with(AllBusy));
  EXPECT_TRUE(LoggingIn() == 0u);
  KillDoors();
  // Reaping is what gives the node back; a killed door that has not been collected would still
  // hold it.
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
  EXPECT_EQ(LoggingIn(), 4u);
  EXPECT_EQ(S.CallersFrom["127.0.0.2"], 2);
  shutdown(taken[0], SHUT_WR);  // one from 127.0.0.2 leaves
  Step(1);
  EXPECT_EQ(S.CallersFrom["127.0.0.2"], 1);
  const int again = Connect("127.0.0.4");
  Step(2);
  EXPECT_EQ(LoggingIn(), 4u);
  EXPECT_NE(ReadNow(again).find(Prompt), std::string::npos);
}

// Each listener has its share of the callers logging in (12 / 3 here), and
// only those who have not begun count against it.
TEST_F(ServerTest, SilentCallersToOneListenerKeepNoCallerOfAnotherOut) {
  ServeOptions options;
  options.MaxConnecting = 12;
  Start(options, ListenerKind::Rlogin);
  const int rloginPort = Port;
  // All three listeners are added before the first Step, because the share is worked out from the
  // number of listeners at the moment a caller is admitted.
  AddListener(ListenerKind::Web);
  const int telnetPort = AddListener(ListenerKind::Telnet);
  Port = rloginPort;
  // Each caller has its own address so that only the listener's share can refuse it: the first
  // four are taken, the last two find Starting at 4.
  for (int i = 0; i < 6; ++i) Connect(("127.0.1." + std::to_string(i + 1)).c_str());  // silent
  Step(0);
  EXPECT_EQ(LoggingIn(), 4u) << "the rlogin listener's share";
  Port = telnetPort;
  std::vector<int> telnet;
  for (int i = 0; i < 4; ++i) telnet.push_back(Connect(("127.0.2." + std::to_string(i + 1)).c_str()));
  Step(1);
  for (int fd : telnet) EXPECT_NE(ReadNow(fd).find(Prompt), std::string::npos);
  const int fifth = Connect("127.0.2.9");  // the telnet share is taken by callers who have not begun
  Step(2);
  EXPECT_EQ(ReadToClose(fifth), TooMany);
  // One typed byte puts this caller under way, so the telnet listener's Starting falls from 4 to 3
  // while the caller itself goes on counting as logging in.
  SendText(telnet[0], "A");  // one begins to answer: it leaves the share to the next
  Step(3);
  const int next = Connect("127.0.2.10");
  Step(4);
  EXPECT_NE(ReadNow(next).find(Prompt), std::string::npos);
  // Four silent rlogin callers and five telnet callers, one of them under way: 9 of the 12 allowed
  // overall.
  EXPECT_EQ(LoggingIn(), 4u + 5u);
}

// A load balancer named with --proxy-from sends a PROXY header first: the
// log and the per-address limit see the caller it names.
TEST_F(ServerTest, APROXYHeaderFromATrustedBalancerNamesTheCaller) {
  using namespace std::string_literals;
  ServeOptions options;
  options.ProxyFrom = {"127.0.0.1"};
  options.MaxConnectingPerAddress = 2;
  Start(options);
  // The s suffix keeps the NUL bytes inside; as a plain C string the header would end at the first
  // of them.
  const std::string v2 = "\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c\xc0\x00\x02\x07\x7f\x00\x00\x01\xd4\x31\x00\x17"s;
  struct Case {
    const char* What;
    std::string Header;
    const char* From;  // the connection's own address
    bool Taken;
    const char* Peer;
  } cases[] = {
      {"v1", "PROXY TCP4 192.0.2.7 127.0.0.1 40000 23\r\n", "127.0.0.1", true, "192.0.2.7:40000"},
      {"v2", v2, "127.0.0.1", true, "192.0.2.7:54321"},
      {"a third from one address", "PROXY TCP4 192.0.2.7 127.0.0.1 40001 23\r\n", "127.0.0.1", false, ""},
      {"another address", "PROXY TCP6 2001:db8::8 ::1 40002 23\r\n", "127.0.0.1", true, "[2001:db8::8]:40002"},
      {"a health check", "PROXY UNKNOWN\r\n", "127.0.0.1", true, "127.0.0.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const int fd = Connect(c.From);
    Step(0);
    EXPECT_EQ(ReadNow(fd), "") << "nothing before the header";
    SendText(fd, c.Header);
    Step(1);
    if (!c.Taken) {
      EXPECT_EQ(ReadToClose(fd), TooMany);
      continue;
    }
    EXPECT_NE(ReadNow(fd).find(Prompt), std::string::npos);
    const auto found = std::find_if(S.Callers.begin(), S.Callers.end(), [&](const auto& entry) {
      return entry.second.Peer.starts_with(c.Peer);
    });
    EXPECT_NE(found, S.Callers.end()) << c.Peer;
  }
  EXPECT_EQ(S.CallersFrom["192.0.2.7"], 2);
  EXPECT_EQ(S.CallersFrom["2001:db8::8"], 1);
  // From an address not named the same line is what the caller typed.
  const int plain = Connect("127.0.0.3");
  Step(2);
  EXPECT_NE(ReadNow(plain).find(Prompt), std::string::npos);
  const int bad = Connect("127.0.0.1");
  // A connection from the balancer that opens with anything but a header is closed without a word.
  SendText(bad, "GET / HTTP/1.1\r\n\r\n");
  Step(3);
  EXPECT_EQ(ReadToClose(bad), "");
}

// --web-proxy names web proxies: their X-Forwarded-For counts for web
// callers, and a telnet caller from that address is bounded as any other.
TEST_F(ServerTest, AWebProxyAddressLiftsNoLimitForTelnetAndItsCallersAreCountedApart) {
  ServeOptions options;
  options.MaxConnectingPerAddress = 1;
  WebSettings web;
  web.PageDirectory = Dir;
  web.TrustedProxies = {"127.0.0.2"};
  Start(options, ListenerKind::Telnet, host::LineCharset::Cp437, web);
  Connect("127.0.0.2");
  const int second = Connect("127.0.0.2");
  Step(0);
  EXPECT_EQ(ReadToClose(second), TooMany);
  AddListener(ListenerKind::Web);
  const auto upgrade = [](const char* forwarded) {
    return std::string("GET /line HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n") +
           "X-Forwarded-For: " + forwarded + "\r\n\r\n";
  };
  const struct {
    const char* Forwarded;
    const char* Answer;
  } cases[] = {
      {"203.0.113.7", "HTTP/1.1 101 "},
      {"203.0.113.7", "HTTP/1.1 503 "},  // one from there is logging in
      {"203.0.113.8", "HTTP/1.1 101 "},
      {"::::::::", "HTTP/1.1 503 "},     // no address: the proxy's own counts, where its telnet caller is
  };
  for (const auto& c : cases) {
    // All these connections come from the proxy's address, whose place is taken, yet the limit is
    // checked only once the request's headers are read, against the address they forward.
    const int fd = Connect("127.0.0.2");
    SendText(fd, upgrade(c.Forwarded));
    Step(1);
    EXPECT_TRUE(ReadNow(fd).starts_with(c.Answer)) << c.Forwarded;
  }
  EXPECT_EQ(S.CallersFrom["203.0.113.7"], 1);
  EXPECT_EQ(S.CallersFrom["203.0.113.8"], 1);
}

// A page file is still in the kernel's buffers when the browser sends one
// more byte: the closing reads it, and the whole page arrives.
TEST_F(ServerTest, APageFileArrivesWholeWhenTheBrowserSendsMoreAfterIt) {
  const std::string page(300 * 1000, 'p');
  std::ofstream(Dir + "/index.html") << page;
  WebSettings web;
  web.PageDirectory = Dir;
  Start({}, ListenerKind::Web, host::LineCharset::Cp437, web);
  const int browser = Connect();
  const int small = 64 * 1024;  // less than the page: the rest waits in the server's buffers
  setsockopt(browser, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  SendText(browser, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // A single round only accepts the connection. The request is still unread, so the send buffer
  // can be enlarged below before any of the page is written.
  Step(0, 1);
  ASSERT_EQ(S.Callers.size(), 1u);
  const int big = 4 << 20;
  setsockopt(S.Callers.begin()->first, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  // Shut is set once the closing has written everything and ended its sending side; an empty table
  // means the caller is already gone.
  const auto written = [&] {
    const Closing* closing = S.Callers.empty() ? nullptr : std::get_if<Closing>(&S.Callers.begin()->second.State);
    return S.Callers.empty() || (closing && closing->Shut);
  };
  for (int i = 0; i < 50 && !written(); ++i) Step(1, 1);  // until the whole page is in the kernel's buffers
  ASSERT_TRUE(written());
  // Closing a TCP socket with unread input makes the kernel send a reset, which can destroy page
  // data still on its way. This byte sets up that situation.
  SendText(browser, "x");
  Step(2);
  // The read ends because the server has shut its sending side, although the caller is still in
  // the table.
  const std::string got = ReadToClose(browser);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 "));
  EXPECT_TRUE(got.ends_with(page)) << got.size() << " bytes";
  Step(3);
  EXPECT_EQ(S.Callers.size(), 1u) << "the closing lingers";
  Step(1 + LingerMillis);
  EXPECT_TRUE(S.Callers.empty()) << "for a moment only";
}

TEST_F(ServerTest, TheLoginDeadlineHoldsWhateverTheCallerSends) {
  ServeOptions options;
  options.LoginSeconds = 5;
  Start(options);
  const int typist = Connect();
  Step(0);
  // Steps at 0, 700 and so on up to 4900. The deadline was fixed at 0 + 5 * 1000 when the caller
  // was admitted, and typing does not move it, so 100 milliseconds remain after the loop.
  for (int64_t now = 0; now < 5000; now += 700) {
    SendText(typist, "x");
    Step(now);
    ASSERT_EQ(LoggingIn(), 1u) << now;
  }
  EXPECT_EQ(MillisToNextDeadline(S, 4900), 100);
  Step(5000);
  EXPECT_TRUE(LoggingIn() == 0u);
  EXPECT_NE(ReadToClose(typist).find("Time to log in is up. Goodbye."), std::string::npos);
}

TEST_F(ServerTest, ACallersInputIsBoundedPerWakeUpAndOverTheLogin) {
  Start({});
  const int flood = Connect();
  Step(0);
  SendText(flood, std::string(3 * MaxLoginReadBytes, 'f'));
  // One round means one read: a third of what was sent is taken and the rest waits in the kernel.
  Step(1, 1);
  ASSERT_EQ(LoggingIn(), 1u);
  EXPECT_EQ(S.Callers.begin()->second.BytesIn, MaxLoginReadBytes);
  SendText(flood, std::string(MaxLoginBytes, 'f'));
  // Several rounds, since each takes no more than MaxLoginReadBytes, until the total passes what a
  // login may send.
  Step(2, 8);
  EXPECT_TRUE(LoggingIn() == 0u);
}

TEST_F(ServerTest, OutOfDescriptorsAcceptingPausesForAMomentAndComesBack) {
  Start({});
  // Connected before the descriptors run out, as the client needs one too; the connection waits in
  // the listener's queue meanwhile.
  Connect();
  {
    // Holds the descriptors until the end of this block, so that accepting can work again in the
    // steps after it.
    pc::testing::DescriptorsUsedUp full;
    ASSERT_TRUE(full.Lowered);
    Step(0);
  }
  EXPECT_EQ(S.AcceptPausedUntil, AcceptPauseMillis);
  EXPECT_EQ(ServerWatches(S)[0].events, 0) << "the listener is not watched while paused";
  EXPECT_EQ(MillisToNextDeadline(S, 0), AcceptPauseMillis);
  Step(AcceptPauseMillis - 1);
  EXPECT_TRUE(LoggingIn() == 0u);
  // The listener was watched for no events, so poll reports nothing for it; StepServer tries it
  // anyway in the round that ends the pause.
  Step(AcceptPauseMillis);
  EXPECT_EQ(LoggingIn(), 1u);
  EXPECT_EQ(S.AcceptPausedUntil, 0);
}

TEST_F(ServerTest, AnRloginCallerReachesItsDoorWithItsLineDropFileAndTypeAhead) {
  // The door writes what it was given: its line, its drop file, the first bytes on the line.
  Door("fd=${QUORLA_COM1#fd:}; fd=${fd%%,*}\n"
       "{ echo \"$QUORLA_COM1\"; cat \"$2\"; eval \"head -c 7 <&$fd\"; } > \"$0.out.tmp\"\n"
       "mv \"$0.out.tmp\" \"$0.out\"");
  Start({}, ListenerKind::Rlogin);
  const int bbs = Connect();
  // The length is given because the text holds NULs. The handshake takes 22 of the 29 bytes, and
  // the 7 of "typed!\n" must be left on the socket for the door's head -c 7.
  SendText(bbs, std::string("\0rita\0Rita\0ansi/38400\0typed!\n", 29));
  Step(0);
  ASSERT_EQ(S.Doors.size(), 1u);
  // Starts as 1 so that the NUL checked below can only have come from the server.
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
    // Without this DoorLine would return the line left by the previous case's door.
    std::filesystem::remove(Dir + "/door.out");
    Start({}, ListenerKind::Telnet, host::LineCharset::Auto);
    const int caller = Connect();
    Step(0);
    EXPECT_NE(ReadNow(caller).find("\x1b[6n\xC3\xA9\x1b[6n"), std::string::npos);
    if (!c.Answer.empty()) SendText(caller, c.Answer);
    // For the silent caller this is 999, the last moment before the probe's second ends; for the
    // others it is held at 0.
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
    // Doors are collected before the next Start overwrites S, which would lose their process ids.
    ReapAll();
    DropCallers(S);
  }
}

TEST(DoorLine, EachKindsFiltersAndTheCharacterSet) {
  using host::LineCharset;
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Telnet, LineCharset::Cp437), 5), "fd:5,telnet");
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Telnet, LineCharset::Utf8), 5), "fd:5,telnet,utf8");
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Rlogin, LineCharset::Utf8), 7), "fd:7,rlogin,utf8");
  // Auto is passed on to the door as utf8=auto, while code page 437 adds nothing to the line.
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Rlogin, LineCharset::Auto), 7), "fd:7,rlogin,utf8=auto");
  EXPECT_EQ(DoorLineValue(DoorLineFor(ListenerKind::Ssh, LineCharset::Cp437), 8), "fd:8,ssh");
}

TEST(Peer, ALocalSocketIsNamedByItsUserAndAPipeHasNoPeer) {
  int pair[2];
  // Both ends belong to this process, so the peer's user is the test's own effective user.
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

/*
 * Runs the TCP helpers against real loopback sockets, with both ends of each connection held by
 * the one test thread. Listeners ask for port 0 and the tests read back the number the system
 * chose, so no fixed port has to be free. The first test carries a call through listening,
 * accepting, an fd line and the hang-up; the others check peer lookup and the wording of failures.
 */
#include "host/line_tcp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/line_fd.h"
#include "host/line_testing.h"

namespace host {
namespace {

using namespace testing;  // the line test helpers (host::testing)

// If getsockopt fails, on keeps its 0 and the option counts as off.
bool NoDelayOn(int socket) {
  int on = 0;
  socklen_t size = sizeof on;
  getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, &size);
  return on != 0;
}

// A listener on an ephemeral port takes one caller, whom the door's side of
// tcp-connect plays here, and then listens no more.
TEST(TcpLine, ListenerTakesOneCallerThenCloses) {
  std::string reason;
  int listener = ListenTcp("127.0.0.1", "0", reason);
  ASSERT_GE(listener, 0) << reason;
  int port = BoundPort(listener);
  ASSERT_GT(port, 0);
  // The failed attempt must leave the listener open, as the connection below still needs it.
  EXPECT_EQ(AcceptCaller(listener), -1);  // nobody is calling yet

  // The kernel completes the connection into the listener's backlog, so this blocking connect
  // returns before anyone accepts.
  int client = ConnectTcp("127.0.0.1", std::to_string(port), reason);
  ASSERT_GE(client, 0) << reason;
  EXPECT_TRUE(NoDelayOn(client));
  ASSERT_TRUE(testing::Readable(listener));
  int caller = AcceptCaller(listener);
  ASSERT_GE(caller, 0);
  EXPECT_TRUE(NoDelayOn(caller));
  // The caller's descriptor was made while the listener was still open, so it can't have reused
  // the listener's number and hidden the close.
  EXPECT_EQ(fcntl(listener, F_GETFD), -1);  // the listening socket is closed
  std::string refused;
  EXPECT_LT(ConnectTcp("127.0.0.1", std::to_string(port), refused), 0);

  pc::Line door = OpenFdLine(caller, caller, true);
  WriteBytes(client, "1\r");
  EXPECT_EQ(ReadFromLine(door, 2), "1\r");
  EXPECT_EQ(WriteToLine(door, "Order?"), 6u);
  EXPECT_EQ(ReadBytes(client, 6), "Order?");
  close(client);
  EXPECT_EQ(ReadFromLine(door, 1), "");
  EXPECT_FALSE(door.Ops->ModemInputs(door.State) & pc::LineDcd);
  door.Ops->Close(door.State);
}

TEST(TcpLine, OnlyAnInternetPeerHasAHostAndPort) {
  std::string reason;
  int listener = ListenTcp("127.0.0.1", "0", reason);
  ASSERT_GE(listener, 0) << reason;
  int client = ConnectTcp("127.0.0.1", std::to_string(BoundPort(listener)), reason);
  ASSERT_GE(client, 0) << reason;
  std::string host, port;
  EXPECT_TRUE(PeerHostPort(client, host, port));
  EXPECT_EQ(host, "127.0.0.1");
  close(client);
  close(listener);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The marker shows that a refused lookup leaves the caller's string untouched.
  host = port = "unset";
  EXPECT_FALSE(PeerHostPort(pair[0], host, port));
  EXPECT_EQ(host, "unset");
  close(pair[0]);
  close(pair[1]);
}

TEST(TcpLine, FailuresNameTheAddressAndTheReason) {
  std::string reason;
  int taken = ListenTcp("127.0.0.1", "0", reason);
  ASSERT_GE(taken, 0) << reason;
  std::string port = std::to_string(BoundPort(taken));

  // SO_REUSEADDR doesn't let two sockets listen on the same address and port, so this fails while
  // the first is open.
  EXPECT_LT(ListenTcp("127.0.0.1", port, reason), 0);
  EXPECT_EQ(reason, "cannot listen on 127.0.0.1:" + port + ": Address already in use");
  close(taken);
  // With the listener closed, the same port now refuses connections.
  EXPECT_LT(ConnectTcp("127.0.0.1", port, reason), 0);
  EXPECT_EQ(reason, "cannot connect to 127.0.0.1:" + port + ": Connection refused");
  // The name fails in the resolver, before a socket is made. Only the start is compared, because
  // the rest is the resolver library's own wording.
  EXPECT_LT(ConnectTcp("::1", "no-such-service", reason), 0);
  EXPECT_TRUE(reason.starts_with("cannot resolve [::1]:no-such-service: ")) << reason;
}

}  // namespace
}  // namespace host

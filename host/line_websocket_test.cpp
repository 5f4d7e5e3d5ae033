#include "host/line_websocket.h"

#include <gtest/gtest.h>

#include <string>

#include "host/line_testing.h"
#include "host/line_utf8.h"
#include "host/websocket_frames.h"
#include "host/websocket_testing.h"
#include "pc/testing/memory_line.h"
#include "pc/testing/test_machine.h"

namespace host {
namespace {

using testing::Binary;
using testing::CallerFrame;
using testing::DeviceEnd;
using testing::SendFromDevice;

std::string Frame(uint8_t opcode, const std::string& payload) {
  std::string f;
  AppendWebSocketFrame(f, opcode, payload);
  return f;
}

std::string Close(uint16_t status) {
  std::string f;
  AppendWebSocketClose(f, status, "");
  return f;
}

// The door's device over "websocket,utf8" on an in-memory socket.
pc::testing::MemoryLine& Open(DeviceEnd& door) {
  pc::testing::BootTestMachine();
  pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
  pc::Line line = WebSocketLine(pc::testing::LineOf(wire));
  line.Filters.push_back(Utf8Filter());
  testing::OpenDeviceEnd(door, std::move(line));
  return wire;
}

bool Carrier(DeviceEnd& door) { return pc::LineModemInputs(door.Line) & pc::LineDcd; }

// A burst of the door's CP437 goes out as one binary frame of UTF-8; the
// caller's frames arrive as CP437, pings answered between them; the door's
// end closes with a close frame.
TEST(WebSocketLine, FramesBothWaysThroughUtf8) {
  DeviceEnd door;
  pc::testing::MemoryLine& wire = Open(door);
  EXPECT_EQ(SendFromDevice(door, "\xDB\xC4 ok"), 5u);
  EXPECT_EQ(wire.Sent, Frame(WsBinary, "\xE2\x96\x88\xE2\x94\x80 ok"));
  wire.Sent.clear();
  pc::testing::Type(wire, Binary("1") + CallerFrame(0x89, "hi") + Binary("\xE2\x96\x91\r"));
  EXPECT_EQ(testing::ReceiveOnce(door), "1\xB0\r");
  EXPECT_EQ(wire.Sent, Frame(WsPong, "hi"));
  EXPECT_TRUE(Carrier(door));
  wire.Sent.clear();
  pc::CloseLine(door.Line);
  EXPECT_EQ(wire.Sent, Close(1000));
  EXPECT_TRUE(wire.Closed);
}

// A close frame and a protocol fault both drop the carrier, answered with a
// close; nothing the door sends after it goes out, and the end sends no
// second close.
TEST(WebSocketLine, CloseAndFaultsAreALostCarrier) {
  const std::pair<std::string, uint16_t> cases[] = {
      {CallerFrame(0x88, "\x03\xE9"), 1001},
      {CallerFrame(0x82, "x", false), 1002},
      {CallerFrame(0x81, "text"), 1003},
  };
  for (const auto& [frame, status] : cases) {
    DeviceEnd door;
    pc::testing::MemoryLine& wire = Open(door);
    pc::testing::Type(wire, Binary("a") + frame);
    EXPECT_EQ(testing::ReceiveOnce(door), "a");
    EXPECT_FALSE(Carrier(door)) << status;
    SendFromDevice(door, "late");
    pc::CloseLine(door.Line);
    EXPECT_EQ(wire.Sent, Close(status));
  }
}

// A quiet line pings on its deadline (the idle door wakes for it), and a
// caller who answers nothing for several pings is gone.
TEST(WebSocketLine, PingsAQuietCallerAndDropsASilentOne) {
  DeviceEnd door;
  pc::testing::MemoryLine& wire = Open(door);
  const int64_t ping = WebSocketPingSeconds * 1000000LL;
  pc::testing::AdvanceHostMicros(ping - 1000);
  pc::TakeHostEvents();
  EXPECT_EQ(wire.Sent, "");
  pc::testing::AdvanceHostMicros(1000);
  pc::TakeHostEvents();
  EXPECT_EQ(wire.Sent, Frame(WsPing, "quorla"));
  pc::testing::Type(wire, CallerFrame(0x8A, "quorla"));  // the answer resets the count
  pc::TakeHostEvents();
  for (int i = 0; i < WebSocketUnansweredPings; ++i) {
    pc::testing::AdvanceHostMicros(ping);
    pc::TakeHostEvents();
    EXPECT_TRUE(Carrier(door));
  }
  pc::testing::AdvanceHostMicros(ping);
  pc::TakeHostEvents();
  pc::TakeHostEvents();
  EXPECT_FALSE(Carrier(door));
  std::string expected;
  for (int i = 0; i < WebSocketUnansweredPings + 1; ++i) expected += Frame(WsPing, "quorla");
  EXPECT_EQ(wire.Sent, expected + Close(1001));
  pc::CloseLine(door.Line);
}

// Against a caller who stops reading, the frames wait whole: nothing is
// lost or cut once it reads again.
TEST(WebSocketLine, AStalledCallerGetsWholeFrames) {
  DeviceEnd door;
  pc::testing::MemoryLine& wire = Open(door);
  wire.WriteRoom = 3;
  const std::string text(3 * WebSocketMaxSendBytes, 'a');
  size_t taken = SendFromDevice(door, text);
  pc::testing::ResumeAccepting(wire);
  for (int i = 0; i < 20 && taken < text.size(); ++i)
    taken += SendFromDevice(door, std::string_view(text).substr(taken));
  pc::TakeHostEvents();
  ASSERT_EQ(taken, text.size());
  std::string got;
  for (size_t at = 0; at < wire.Sent.size();) {
    ASSERT_EQ(static_cast<uint8_t>(wire.Sent[at]), 0x82);
    const uint8_t length7 = wire.Sent[at + 1] & 0x7F;
    size_t n = length7, header = 2;
    if (length7 == 126) {
      n = static_cast<uint8_t>(wire.Sent[at + 2]) << 8 | static_cast<uint8_t>(wire.Sent[at + 3]);
      header = 4;
    }
    got += wire.Sent.substr(at + header, n);
    at += header + n;
  }
  EXPECT_EQ(got, text);
  pc::CloseLine(door.Line);
}

}  // namespace
}  // namespace host

/*
 * Drives the frame reader with masked caller frames and checks the data delivered, the replies and
 * the state it ends in. Read cuts the wire into pieces and hands them to one reader in turn, so
 * the state must survive from call to call. Expected replies are built with the same writer
 * functions the reader uses; the last test therefore pins the writer to literal bytes.
 */
#include "host/websocket_frames.h"

#include <gtest/gtest.h>

#include <string>

#include "host/websocket_testing.h"

namespace host {
namespace {

using testing::Binary;
using testing::CallerFrame;

// Both strings gather the output of all calls, so results do not depend on how the wire was cut.
struct Outcome {
  std::string Data;
  std::string Reply;
};

// Feeds the wire `step` bytes at a time (0: all at once).
Outcome Read(WebSocketReader& reader, const std::string& wire, size_t step = 0) {
  Outcome o;
  for (size_t at = 0; at < wire.size();) {
    const size_t n = step ? std::min(step, wire.size() - at) : wire.size();
    // Room for n bytes is enough, as each byte of data comes from a wire byte of its own.
    std::string out(n, '\0');
    const size_t made = ReadWebSocket(reader, reinterpret_cast<const uint8_t*>(wire.data() + at), n,
                                      reinterpret_cast<uint8_t*>(out.data()), o.Reply);
    o.Data.append(out, 0, made);
    at += n;
  }
  return o;
}

std::string ServerFrame(uint8_t opcode, const std::string& payload) {
  std::string f;
  AppendWebSocketFrame(f, opcode, payload);
  return f;
}

std::string CloseFrame(uint16_t status) {
  std::string f;
  AppendWebSocketClose(f, status, "");
  return f;
}

// Data, pings and fragments come through whole however the wire is cut,
// down to a byte at a time, with each length form of the header.
TEST(WebSocketFrames, ReadsMaskedDataPingsAndFragmentsInAnyPieces) {
  const std::string big(300, 'x'), medium(126, 'y');
  // The pong sits between the two halves of a fragmented message: it must neither break the
  // message nor be answered. 126 bytes is the shortest payload that needs the longer length form,
  // and the empty frame at the end checks that a header alone can finish a frame.
  const std::string wire = Binary("hello") + CallerFrame(0x89, "p1") + CallerFrame(0x02, "frag") +
                           CallerFrame(0x8A, "pong") + CallerFrame(0x80, "ment") + Binary(big) +
                           Binary(medium) + Binary("");
  for (size_t step : {0, 1, 3, 7}) {
    WebSocketReader reader;
    Outcome o = Read(reader, wire, step);
    EXPECT_EQ(o.Data, "hello" "fragment" + big + medium) << step;
    EXPECT_EQ(o.Reply, ServerFrame(WsPong, "p1")) << step;
    EXPECT_FALSE(reader.Ended);
    EXPECT_TRUE(AtFrameStart(reader));
  }
  WebSocketReader reader;
  // The whole frame is 2 + 4 + 3 = 9 bytes, so four bytes stop the reader in the middle of the
  // mask.
  Read(reader, Binary("abc").substr(0, 4));
  EXPECT_FALSE(AtFrameStart(reader));
}

// A close is answered with the caller's status and ends the reader; nothing
// behind it is taken.
TEST(WebSocketFrames, CloseEndsTheLine) {
  WebSocketReader reader;
  std::string status = "\x03\xE9";  // 1001, going away
  Outcome o = Read(reader, Binary("a") + CallerFrame(0x88, status) + Binary("late"));
  EXPECT_EQ(o.Data, "a");
  EXPECT_EQ(o.Reply, CloseFrame(1001));
  EXPECT_TRUE(reader.Ended);
  EXPECT_EQ(reader.Reason, "closed by the caller");

  WebSocketReader bare;
  // A close without a status is answered with 1000.
  EXPECT_EQ(Read(bare, CallerFrame(0x88, "")).Reply, CloseFrame(1000));
}

// Each fault closes with its status and one reason, keeping what came before.
TEST(WebSocketFrames, FaultsCloseWithAStatus) {
  // Faults found in the header need no payload: the 70000-byte frame is cut to 20 bytes, of which
  // 14 are its header, and is still refused by its full length.
  const struct {
    std::string Wire;
    uint16_t Status;
    const char* Reason;
  } cases[] = {
      {CallerFrame(0x82, "hi", false), 1002, "an unmasked frame"},
      {CallerFrame(0x81, "text"), 1003, "a text frame"},
      {CallerFrame(0xC2, "x"), 1002, "a frame with reserved bits set"},
      {CallerFrame(0x83, "x"), 1002, "an unknown data frame"},
      {CallerFrame(0x8B, "x"), 1002, "an unknown control frame"},
      {CallerFrame(0x09, "x"), 1002, "a fragmented or long control frame"},
      {CallerFrame(0x89, std::string(126, 'p')), 1002, "a fragmented or long control frame"},
      {CallerFrame(0x80, "x"), 1002, "a continuation out of place"},
      {CallerFrame(0x02, "a") + Binary("b"), 1002, "a continuation out of place"},
      {CallerFrame(0x88, "x"), 1002, "a close frame of one byte"},
      {CallerFrame(0x82, std::string(WebSocketMaxFrameBytes + 1, 'z')), 1009, "a frame of 16385 bytes"},
      {CallerFrame(0x82, std::string(70000, 'z')).substr(0, 20), 1009, "a frame of 70000 bytes"},
      {[] {
         std::string w;
         // Only the first frame has the binary opcode and none has FIN, so all five form one
         // message. Four of them fill the 65536 bytes exactly, and the fifth goes over.
         for (int i = 0; i < 5; ++i) w += CallerFrame(0x02 * (i == 0), std::string(WebSocketMaxFrameBytes, 'm'));
         return w;
       }(),
       1009, "a message of over 65536 bytes"},
  };
  for (const auto& c : cases) {
    WebSocketReader reader;
    Outcome o = Read(reader, Binary("ok") + c.Wire + Binary("after"));
    EXPECT_TRUE(reader.Ended) << c.Reason;
    EXPECT_EQ(reader.Reason, c.Reason);
    EXPECT_EQ(o.Reply, CloseFrame(c.Status)) << c.Reason;
    // Only the start is compared, because some cases deliver valid fragments before the fault.
    EXPECT_EQ(o.Data.substr(0, 2), "ok");
    EXPECT_EQ(o.Data.find("after"), std::string::npos) << c.Reason;
  }
}

TEST(WebSocketFrames, ServerFramesUseTheShortestLength) {
  EXPECT_EQ(ServerFrame(WsBinary, "ab"), std::string("\x82\x02" "ab"));
  const std::string frame = ServerFrame(WsBinary, std::string(300, 'q'));
  // 0x7E is 126, the mark for a two-byte length, and 0x01 0x2C is 300; with these 4 header bytes
  // the frame comes to 304.
  EXPECT_EQ(frame.substr(0, 4), std::string("\x82\x7E\x01\x2C"));
  EXPECT_EQ(frame.size(), 304u);
  // The payload is the status alone, high byte first: 0x03E8 is 1000.
  EXPECT_EQ(CloseFrame(1000), std::string("\x88\x02\x03\xE8"));
}

}  // namespace
}  // namespace host

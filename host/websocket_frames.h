// WebSocket frames (RFC 6455) between the server's end and a caller's
// browser: a reader that takes the caller's masked frames a piece at a time,
// unmasks binary data, answers pings and closes, and ends the line on a
// protocol fault; and the unmasked frames the server's end sends. The door's
// line and the door server's login both read with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The largest frame, and the largest message (all frames of one), a caller
// may send: a keyboard sends a few bytes at a time, a paste a few thousand.
constexpr uint64_t WebSocketMaxFrameBytes = 16 * 1024;
constexpr uint64_t WebSocketMaxMessageBytes = 64 * 1024;
// Payload bytes the server's end puts in one frame at most.
constexpr size_t WebSocketMaxSendBytes = 4096;
// The longest frame header: 2 bytes, 8 of length, 4 of mask.
constexpr size_t WebSocketMaxHeaderBytes = 14;

enum WebSocketOpcode : uint8_t {
  WsContinuation = 0x0,
  WsText = 0x1,
  WsBinary = 0x2,
  WsClose = 0x8,
  WsPing = 0x9,
  WsPong = 0xA,
};

struct WebSocketReader {
  // The frame being read.
  uint8_t Header[WebSocketMaxHeaderBytes];
  size_t HeaderHave = 0;
  uint8_t Opcode = 0;
  bool Fin = false;
  uint8_t Mask[4] = {};
  uint64_t Length = 0;
  uint64_t Done = 0;  // payload bytes of the frame read so far
  std::string Control;  // a control frame's payload (at most 125 bytes)
  bool InMessage = false;      // a binary message's first frame had no FIN
  uint64_t MessageBytes = 0;   // of the message so far
  // Set once the line is over: the caller closed, or broke the protocol
  // (Reason says how, for the log). The reader takes nothing after it.
  bool Ended = false;
  std::string Reason;
};

// Reads `count` wire bytes: the caller's data into `out` (room for `count`),
// answers its length. A pong for each ping and a close (answering the
// caller's, or with the fault's status code) go to `reply`.
size_t ReadWebSocket(WebSocketReader& reader, const uint8_t* wire, size_t count, uint8_t* out,
                     std::string& reply);

// Whether the reader stands between frames, so that the rest of the stream
// can go to another reader.
bool AtFrameStart(const WebSocketReader& reader);

// A frame from the server's end (unmasked, FIN set), appended to `out`; the
// payload must fit one frame (a control frame's: 125 bytes).
void AppendWebSocketFrame(std::string& out, uint8_t opcode, std::string_view payload);
// A close frame with a status code and a short reason.
void AppendWebSocketClose(std::string& out, uint16_t status, std::string_view reason);

}  // namespace host

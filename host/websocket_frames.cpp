// The WebSocket frame reader and writer.
#include "host/websocket_frames.h"

#include <algorithm>

namespace host {
namespace {

constexpr uint16_t CloseNormal = 1000;
constexpr uint16_t CloseProtocolError = 1002;
constexpr uint16_t CloseUnsupportedData = 1003;
constexpr uint16_t CloseTooBig = 1009;
constexpr size_t MaxControlBytes = 125;

// The header's length once its first two bytes are in.
size_t HeaderLength(const uint8_t* header) {
  const uint8_t length7 = header[1] & 0x7F;
  // 126 and 127 announce a longer length field, and the mask bit adds four bytes: a masked frame
  // of 300 bytes has a header of 2 + 2 + 4 = 8.
  return 2 + (length7 == 126 ? 2 : length7 == 127 ? 8 : 0) + ((header[1] & 0x80) ? 4 : 0);
}

// Setting Ended stops the loop in ReadWebSocket, so a fault is answered with a single close frame.
// The wording stays in Reason; the caller gets the status alone.
void Fault(WebSocketReader& r, uint16_t status, const std::string& reason, std::string& reply) {
  r.Ended = true;
  r.Reason = reason;
  AppendWebSocketClose(reply, status, "");
}

// Checks the complete header and takes its fields; false after a fault.
bool TakeHeader(WebSocketReader& r, std::string& reply) {
  const uint8_t* h = r.Header;
  r.Fin = (h[0] & 0x80) != 0;
  r.Opcode = h[0] & 0x0F;
  const uint8_t length7 = h[1] & 0x7F;
  size_t at = 2;
  r.Length = length7;
  if (length7 >= 126) {
    const size_t bytes = length7 == 126 ? 2 : 8;
    // The length comes high byte first: 0x01 0x2C builds up to 1 * 256 + 44 = 300.
    r.Length = 0;
    for (size_t i = 0; i < bytes; ++i) r.Length = (r.Length << 8) | h[at++];
  }
  if (h[1] & 0x80) std::copy(h + at, h + at + 4, r.Mask);
  r.Done = 0;
  r.Control.clear();
  if (h[0] & 0x70) return Fault(r, CloseProtocolError, "a frame with reserved bits set", reply), false;
  if (!(h[1] & 0x80)) return Fault(r, CloseProtocolError, "an unmasked frame", reply), false;
  const bool control = r.Opcode >= 0x8;
  // Control frames return before the message checks, so a ping between two fragments leaves
  // InMessage and MessageBytes untouched.
  if (control) {
    if (r.Opcode > WsPong) return Fault(r, CloseProtocolError, "an unknown control frame", reply), false;
    if (!r.Fin || r.Length > MaxControlBytes)
      return Fault(r, CloseProtocolError, "a fragmented or long control frame", reply), false;
    return true;
  }
  if (r.Opcode == WsText) return Fault(r, CloseUnsupportedData, "a text frame", reply), false;
  if (r.Opcode > WsBinary) return Fault(r, CloseProtocolError, "an unknown data frame", reply), false;
  // Only continuation and binary are left here: the first needs an open message, the second needs
  // none open.
  if ((r.Opcode == WsContinuation) != r.InMessage)
    return Fault(r, CloseProtocolError, "a continuation out of place", reply), false;
  // Testing the frame's own length first also keeps the sum below from wrapping, since a 64-bit
  // length can be close to the maximum.
  if (r.Length > WebSocketMaxFrameBytes)
    return Fault(r, CloseTooBig, "a frame of " + std::to_string(r.Length) + " bytes", reply), false;
  if (r.MessageBytes + r.Length > WebSocketMaxMessageBytes)
    return Fault(r, CloseTooBig, "a message of over " + std::to_string(WebSocketMaxMessageBytes) + " bytes", reply),
           false;
  // The total runs over all fragments and restarts after FIN. Four frames of 16384 bytes reach
  // 65536 and pass; one more byte is a fault.
  r.MessageBytes += r.Length;
  r.InMessage = !r.Fin;
  if (r.Fin) r.MessageBytes = 0;
  return true;
}

// The frame's payload is all in: a control frame takes effect.
void EndFrame(WebSocketReader& r, std::string& reply) {
  // This puts the reader back between frames; Opcode and Control keep the finished frame's values
  // until the next header.
  r.HeaderHave = 0;
  if (r.Opcode == WsPing) AppendWebSocketFrame(reply, WsPong, r.Control);
  if (r.Opcode != WsClose) return;
  if (r.Control.size() == 1) return Fault(r, CloseProtocolError, "a close frame of one byte", reply);
  const uint16_t status = r.Control.size() >= 2
                              ? static_cast<uint16_t>(static_cast<uint8_t>(r.Control[0]) << 8 |
                                                      static_cast<uint8_t>(r.Control[1]))
                              : CloseNormal;
  r.Ended = true;
  r.Reason = "closed by the caller";
  // 1005, 1006 and 1015 must not be sent in a close frame, so they are answered with 1000; other
  // codes are echoed.
  AppendWebSocketClose(reply, status == 1005 || status == 1006 || status == 1015 ? CloseNormal : status, "");
}

}  // namespace

// Each turn takes either one header byte or as much payload as is at hand. All progress is kept in
// r, so the wire may be cut anywhere between calls. Bytes behind the end of the line are left
// unread.
size_t ReadWebSocket(WebSocketReader& r, const uint8_t* wire, size_t count, uint8_t* out, std::string& reply) {
  size_t made = 0;
  size_t i = 0;
  while (i < count && !r.Ended) {
    // HeaderLength reads the second byte, so it may be asked only once two are in.
    if (r.HeaderHave < 2 || r.HeaderHave < HeaderLength(r.Header)) {
      r.Header[r.HeaderHave++] = wire[i++];
      if (r.HeaderHave < 2 || r.HeaderHave < HeaderLength(r.Header)) continue;
      if (!TakeHeader(r, reply)) break;
    } else {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(count - i, r.Length - r.Done));
      for (size_t j = 0; j < take; ++j) {
        // The mask position counts from the start of the payload, not of this piece: if 5 bytes
        // came earlier, the next uses Mask[1].
        const uint8_t byte = wire[i + j] ^ r.Mask[(r.Done + j) % 4];
        if (r.Opcode >= 0x8) r.Control += static_cast<char>(byte);
        else out[made++] = byte;
      }
      i += take;
      r.Done += take;
    }
    // This also runs right after a header, because a frame of length 0 has no payload turn to end
    // it.
    if (r.Done == r.Length) EndFrame(r, reply);
  }
  return made;
}

bool AtFrameStart(const WebSocketReader& reader) { return reader.HeaderHave == 0; }

void AppendWebSocketFrame(std::string& out, uint8_t opcode, std::string_view payload) {
  out += static_cast<char>(0x80 | opcode);
  const size_t n = payload.size();
  if (n < 126) {
    out += static_cast<char>(n);
  } else {
    // Only the two-byte length form is written, so the payload must stay below 65536 bytes.
    out += static_cast<char>(126);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  }
  out += payload;
}

void AppendWebSocketClose(std::string& out, uint16_t status, std::string_view reason) {
  std::string payload;
  payload += static_cast<char>(status >> 8);
  payload += static_cast<char>(status & 0xFF);
  // The status takes 2 of a control frame's 125 bytes, leaving 123 for the reason.
  payload += reason.substr(0, 123);
  AppendWebSocketFrame(out, WsClose, payload);
}

}  // namespace host

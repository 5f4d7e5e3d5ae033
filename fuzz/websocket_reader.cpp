// Fuzzes the WebSocket frame reader: the input read whole and a byte at a
// time must give the same data, replies and end; no more data than input,
// and nothing taken once the line has ended.
#include <string>

#include "fuzz/fuzz_door.h"
#include "host/websocket_frames.h"

namespace {

struct Result {
  std::string Data, Reply, Reason;
  bool Ended;
};

Result Read(const uint8_t* data, size_t size, size_t step) {
  host::WebSocketReader reader;
  Result r;
  for (size_t at = 0; at < size; at += step) {
    const size_t n = std::min(step, size - at);
    std::string out(n, '\0');
    const bool ended = reader.Ended;
    const size_t made = host::ReadWebSocket(reader, data + at, n, reinterpret_cast<uint8_t*>(out.data()), r.Reply);
    fuzz::Require(made <= n && (!ended || made == 0));
    r.Data.append(out, 0, made);
  }
  r.Ended = reader.Ended;
  r.Reason = reader.Reason;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Result whole = Read(data, size, size ? size : 1);
  const Result bytes = Read(data, size, 1);
  fuzz::Require(whole.Data == bytes.Data && whole.Reply == bytes.Reply && whole.Ended == bytes.Ended &&
                whole.Reason == bytes.Reason);
  fuzz::Require(whole.Data.size() <= size);
  // The reply is whole unmasked frames: pongs, and a close only at the end.
  for (size_t at = 0; at < whole.Reply.size();) {
    const uint8_t first = static_cast<uint8_t>(whole.Reply[at]);
    const size_t length = static_cast<uint8_t>(whole.Reply[at + 1]);
    fuzz::Require((first == 0x8A || first == 0x88) && length <= 125);
    at += 2 + length;
    fuzz::Require(at <= whole.Reply.size());
    if (first == 0x88) fuzz::Require(at == whole.Reply.size() && whole.Ended);
  }
  return 0;
}

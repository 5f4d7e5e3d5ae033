// Fuzzes the door server's rlogin handshake reader: the input is what the
// caller sent before the server answered.
#include "fuzz/fuzz_door.h"
#include "tools/serve/name.h"
#include "tools/serve/rlogin.h"

using serve::RloginState;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view received = fuzz::Text(data, size);
  const serve::RloginHandshake h = serve::ReadRloginHandshake(received);
  if (h.State == RloginState::Refused) fuzz::Require(!h.Reason.empty());
  if (h.State != RloginState::Complete) return 0;
  // A complete handshake ends at its closing NUL, and the bytes after it do
  // not change it: the same bytes without them read the same, one byte fewer
  // is still incomplete.
  fuzz::Require(h.Used >= 4 && h.Used <= size && received[h.Used - 1] == '\0');
  const serve::RloginHandshake alone = serve::ReadRloginHandshake(received.substr(0, h.Used));
  fuzz::Require(alone.State == RloginState::Complete && alone.Name == h.Name && alone.Tag == h.Tag &&
                alone.Terminal == h.Terminal && alone.Used == h.Used);
  fuzz::Require(serve::ReadRloginHandshake(received.substr(0, h.Used - 1)).State == RloginState::Incomplete);
  // The caller's name meets the server's name rule.
  std::string name;
  fuzz::Require(serve::CheckName(h.Name, name) == serve::NameVerdict::Good && name == h.Name);
  return 0;
}

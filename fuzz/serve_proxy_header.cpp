// Fuzzes the door server's PROXY header reader: the input read whole and
// growing a byte at a time must agree (incomplete before the header ends,
// then the same answer), and a complete header's address is a valid one.
#include "fuzz/fuzz_door.h"
#include "tools/serve/peer.h"
#include "tools/serve/proxy_header.h"

using serve::ProxyState;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view received = fuzz::Text(data, size);
  const serve::ProxyHeader whole = serve::ReadProxyHeader(received);
  if (whole.State == ProxyState::Refused) fuzz::Require(!whole.Reason.empty());
  if (whole.State == ProxyState::Complete) {
    fuzz::Require(whole.Used > 0 && whole.Used <= size && whole.Used <= serve::MaxProxyHeaderBytes);
    fuzz::Require(whole.Host.empty() == whole.Port.empty());
    fuzz::Require(whole.Host.empty() || serve::ValidAddress(whole.Host) == whole.Host);
  }
  // Byte by byte: every prefix is incomplete until the first answer, which
  // is the whole input's, and stays so.
  bool answered = false;
  for (size_t have = 0; have <= size; ++have) {
    const serve::ProxyHeader part = serve::ReadProxyHeader(received.substr(0, have));
    if (!answered && part.State == ProxyState::Incomplete) continue;
    answered = true;
    fuzz::Require(part.State == whole.State && part.Reason == whole.Reason && part.Host == whole.Host &&
                  part.Port == whole.Port && part.Used == whole.Used);
  }
  fuzz::Require(answered || whole.State == ProxyState::Incomplete);
  return 0;
}

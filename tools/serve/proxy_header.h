// The PROXY protocol header a load balancer (HAProxy's send-proxy and
// send-proxy-v2) puts before a caller's bytes, naming the caller's address:
// version 1, one text line ("PROXY TCP4 src dst sport dport\r\n"), and
// version 2, a binary block after a 12-byte signature. Read from the bytes
// received so far, bounded, with no input or output of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serve {

// A version 1 line is at most 107 bytes with its CR LF; a version 2 block
// (16 bytes and what its length says) is taken up to this many bytes.
constexpr size_t MaxProxyLineBytes = 107;
constexpr size_t MaxProxyHeaderBytes = 1024;

enum class ProxyState { Incomplete, Complete, Refused };

struct ProxyHeader {
  ProxyState State = ProxyState::Incomplete;
  std::string Reason;  // why it was refused
  // Complete: the caller's numeric address and port, as the peer lookup
  // writes them; both empty when the header names none (a health check's
  // LOCAL, "UNKNOWN", a Unix-domain caller): the connection's own peer counts.
  std::string Host;
  std::string Port;
  size_t Used = 0;  // bytes of `received` the header took
};

// Reads the header from the bytes received so far (all of them, from the
// first). Incomplete until the header is whole; Refused, with the reason,
// for bytes that are no PROXY header or one malformed or over-long.
ProxyHeader ReadProxyHeader(std::string_view received);

}  // namespace serve

// Who is on the other end of a caller's connection, for the log and the
// per-address limit.
#pragma once
#include <string>
#include <string_view>

namespace serve {

// "host:port" for a TCP peer (`host` its numeric address); "local uid N"
// for a Unix-domain peer (`host` "local"); "?" when the descriptor has no
// peer (a pipe, a terminal).
std::string DescribePeer(int fd, std::string& host);

// A numeric IPv4 or IPv6 address as the peer lookup writes it (an IPv4 one
// mapped into IPv6 as IPv4), or "" when `text` is none: what another
// program claims is the caller's address is counted and logged only so.
std::string ValidAddress(std::string_view text);

}  // namespace serve

// Who is on the other end of a caller's connection, for the log and the
// per-address limit.
#pragma once
#include <string>

namespace serve {

// "host:port" for a TCP peer (`host` its numeric address); "local uid N"
// for a Unix-domain peer (`host` "local"); "?" when the descriptor has no
// peer (a pipe, a terminal).
std::string DescribePeer(int fd, std::string& host);

}  // namespace serve

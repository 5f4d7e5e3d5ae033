// The rlogin handshake (RFC 1282) as a door server receives it: NUL,
// client-user, NUL, server-user, NUL, terminal/speed, NUL. The server
// answers one NUL byte when it is complete.
#pragma once
#include <string>
#include <string_view>

namespace serve {

// Longest field taken; a longer one is refused as over-long.
constexpr size_t MaxRloginField = 64;

enum class RloginState { Incomplete, Complete, Refused };

struct RloginHandshake {
  RloginState State = RloginState::Incomplete;
  std::string Reason;      // why it was refused
  std::string ClientUser;  // as sent, "[tag]name" or "name"
  std::string ServerUser;
  std::string Terminal;    // "ansi/38400"
  std::string Name;        // the caller's name: the client user without its tag
  std::string Tag;         // the calling BBS's tag, without brackets ("" when none)
  size_t Used = 0;         // bytes of `received` the handshake took
};

// Reads the handshake from the bytes received so far (all of them, from the
// first). Incomplete while the closing NUL has not come; Refused, with the
// reason, for a missing leading NUL, an over-long or non-printable field, or
// a client user that gives no valid name.
RloginHandshake ReadRloginHandshake(std::string_view received);

}  // namespace serve

// The rlogin handshake (RFC 1282) as a door server receives it: NUL,
// client-user, NUL, server-user, NUL, terminal/speed, NUL. The server
// answers one NUL byte when it is complete.
//
// The name to log in as is server-user: netkit rlogin and Qodem put the
// caller's local account in client-user, and SyncTERM's "RLogin" puts the
// caller's password there. A BBS gateway that sends the name first (as
// SyncTERM's "RLogin Reversed" does, with the password second) is read with
// the name field set to client-user. The other field may be a secret: it
// is read past and kept nowhere.
#pragma once
#include <string>
#include <string_view>

namespace serve {

// Longest field taken; a longer one is refused as over-long.
constexpr size_t MaxRloginField = 64;

enum class RloginState { Incomplete, Complete, Refused };

// Which of the two user fields holds the caller's name.
enum class RloginNameField { ServerUser, ClientUser };

struct RloginHandshake {
  RloginState State = RloginState::Incomplete;
  std::string Reason;      // why it was refused (never a field's bytes)
  std::string Terminal;    // "ansi/38400"
  std::string Name;        // the caller's name: the name field without its tag
  std::string Tag;         // the calling BBS's tag, without brackets ("" when none)
  size_t Used = 0;         // bytes of `received` the handshake took
};

// Reads the handshake from the bytes received so far (all of them, from the
// first). Incomplete while the closing NUL has not come; Refused, with the
// reason, for a missing leading NUL, an over-long or non-printable field, or
// a name field ("[tag]name" or "name") that gives no valid name.
RloginHandshake ReadRloginHandshake(std::string_view received,
                                    RloginNameField nameField = RloginNameField::ServerUser);

}  // namespace serve

// Parsing of the rlogin handshake and the caller's name and tag in it.
#include "tools/serve/rlogin.h"

#include "tools/serve/name.h"

namespace serve {
namespace {

RloginHandshake Refuse(std::string reason) {
  RloginHandshake h;
  h.State = RloginState::Refused;
  h.Reason = std::move(reason);
  return h;
}

bool Printable(std::string_view field) {
  for (char c : field)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

}  // namespace

// Starts again from the first byte at each call and keeps nothing in between, so it must be given
// all bytes received so far. Until the third field's NUL is there the result is a default
// handshake.
RloginHandshake ReadRloginHandshake(std::string_view received, RloginNameField nameField) {
  if (received.empty()) return {};
  if (received[0] != '\0') return Refuse("handshake does not start with NUL");
  std::string fields[3];  // the two user fields, then the terminal
  size_t at = 1;
  for (std::string& field : fields) {
    size_t end = received.find('\0', at);
    std::string_view part = received.substr(at, end == std::string_view::npos ? end : end - at);
    // This and the next check come before the wait for the NUL, so a bad field is refused while it
    // is still arriving.
    if (part.size() > MaxRloginField) return Refuse("over-long handshake field");
    if (!Printable(part)) return Refuse("non-printable byte in handshake");
    if (end == std::string_view::npos) return {};
    field = part;
    at = end + 1;
  }
  RloginHandshake h;
  h.Terminal = fields[2];
  // One past the third NUL: for NUL, "ann", NUL, "bob", NUL, "xterm", NUL it is 15.
  h.Used = at;
  std::string_view user = fields[nameField == RloginNameField::ServerUser ? 1 : 0];
  // "[x1]Ann" gives the tag "x1" and leaves "Ann" for CheckName; without a bracket the whole field
  // is the name.
  if (user.starts_with('[')) {
    size_t close = user.find(']');
    if (close == std::string_view::npos) return Refuse("unclosed [tag] in the name field");
    h.Tag = user.substr(1, close - 1);
    user.remove_prefix(close + 1);
  }
  switch (CheckName(user, h.Name)) {
    case NameVerdict::Good: break;
    case NameVerdict::Blank: return Refuse("no name in the name field");
    case NameVerdict::TooLong: return Refuse("name longer than 30 characters");
    case NameVerdict::NotPrintable: return Refuse("non-printable byte in handshake");
  }
  h.State = RloginState::Complete;
  return h;
}

}  // namespace serve

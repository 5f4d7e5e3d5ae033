// rlogin callers: the calling BBS's handshake names the caller.
#include "host/log.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/login.h"
#include "tools/serve/rlogin.h"

namespace serve {
namespace {

// The handshake can be no longer than its four NULs and three longest fields.
constexpr size_t MaxHandshakeBytes = 4 + 3 * MaxRloginField;

void Start(Caller& caller, const ServeContext&, int64_t) { caller.State.emplace<RloginLogin>(); }

// The handshake's bytes are taken off the socket and no more: what the
// caller typed after it stays there for the door to read, in order.
LoginStep Take(Caller& caller, const ServeContext& context, int64_t) {
  auto& login = std::get<RloginLogin>(caller.State);
  const Peeked peeked = PeekHandshake(caller, login.Taken, MaxHandshakeBytes + 1);
  if (peeked.Left) return Gone(caller, "left before the door");
  if (peeked.Seen.empty()) return {};
  const RloginHandshake handshake = ReadRloginHandshake(
      peeked.Seen, context.Options.RloginName == "client-user" ? RloginNameField::ClientUser
                                                               : RloginNameField::ServerUser);
  if (handshake.State == RloginState::Refused) {
    host::LogForNode(0, "refused rlogin from " + caller.Peer + ": " + handshake.Reason);
    return {LoginOutcome::Gone, {}, {}, {}, {}};
  }
  const size_t used = handshake.State == RloginState::Complete ? handshake.Used : peeked.Seen.size();
  if (!TakeHandshake(caller, login.Taken, peeked, used)) return Gone(caller, "left before the door");
  if (handshake.State == RloginState::Incomplete) return {};
  Send(caller.Fd, std::string(1, '\0'));
  host::LogForNode(0, "rlogin caller " + handshake.Name + (handshake.Tag.empty() ? "" : " [" + handshake.Tag + "]") +
                          " from " + caller.Peer + " terminal " + handshake.Terminal);
  return {LoginOutcome::LoggedIn, handshake.Name, {}, {}, {}};
}

// The client shows text only after its NUL.
std::string Refusal(std::string_view line) { return std::string(1, '\0') + std::string(line); }

// A complete handshake is handed over at once: before it, nothing has begun.
bool UnderWay(const Caller&) { return false; }

}  // namespace

extern const CallerOps RloginOps = {"rlogin", Start, Take, LoginDeadline, NoTimeUp, NoWords, Refusal, UnderWay};

}  // namespace serve

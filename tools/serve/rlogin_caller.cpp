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
  const RloginNameField field =
      context.Options.RloginName == "client-user" ? RloginNameField::ClientUser : RloginNameField::ServerUser;
  RloginHandshake handshake;
  LoginStep step;
  if (!TakeHandshake(caller, login.Taken, MaxHandshakeBytes + 1, {"left before the door", "rlogin"},
                     [&](const std::string& seen) {
                       handshake = ReadRloginHandshake(seen, field);
                       return Judged{handshake.State == RloginState::Refused,
                                     handshake.State == RloginState::Complete, handshake.Used, handshake.Reason};
                     },
                     step))
    return step;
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

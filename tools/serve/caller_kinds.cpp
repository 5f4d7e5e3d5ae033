// Each kind's table of operations, by its kind.
#include "tools/serve/caller.h"

namespace serve {

extern const CallerOps TelnetOps, RloginOps, WebOps, SshOps;

const CallerOps& OpsFor(ListenerKind kind) {
  switch (kind) {
    case ListenerKind::Telnet: return TelnetOps;
    case ListenerKind::Rlogin: return RloginOps;
    case ListenerKind::Web: return WebOps;
    case ListenerKind::Ssh: return SshOps;
  }
  return TelnetOps;
}

}  // namespace serve

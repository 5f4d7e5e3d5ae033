// This machine's name, as the log, the node locks and the node status
// records give it: the door servers behind one balancer share one node
// directory, and each line and record says which host it speaks for.
#pragma once
#include <string>
#include <string_view>

namespace host {

// The kernel's host name (of this UTS namespace), its bytes past the first
// that is no letter, digit, '-', '_' or '.' cut and at most 64 kept; "?"
// when it has none. Read once.
const std::string& HostName();

// Whether `name` is one HostName could answer (checked on what is read
// back from a shared record).
bool IsHostName(std::string_view name);

}  // namespace host

// The node's status record in the node directory (QUORLA_NODE_STATUS): the
// sysop socket's status object with the host's name in it, written whole
// (a new file moved over the old one) whenever it changes and removed when
// the door ends. quorla-sysop --list reads these records from every host
// that shares the node directory; the sysop sockets stay on their host.
#pragma once
#include <string>

namespace host {

// Writes the record at `path` now and keeps it up to date from the door's
// service points (looked at once a second; a record is written again only
// when its text changed: an activity, the caller's name, a minute less
// left). A record that cannot be written is logged once; the door runs on.
void KeepNodeStatus(const std::string& path);

// Removes the record (the door is ending); nothing when none is kept.
void RemoveNodeStatus();

}  // namespace host

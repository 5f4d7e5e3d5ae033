// Writing the node's own records (session/node_records.h builds them) into
// the node's directory on the host.
#pragma once
#include <cstddef>
#include <string>

#include "session/node_records.h"

namespace launch {

constexpr size_t MessageAreaLimit = 60;   // ZUZEZEZU.CFG's CONFPATH
constexpr size_t CaptureLimit = 121;      // the node configuration's CapturePath

// Sets the call's date and time to now, the host's local "mm/dd/yy" and
// "hh:mm", as a BBS writes them when it starts the door.
void StampCallTime(NodeCaller& caller);

// Writes CONFIG.<n>, SXDOOR.<n>, DATA/SXDOOR.<n> and ZUZEZEZU.CFG into the
// directory open as `dirFd` (DATA is made), which a reason names as `dir`.
// Answers false with a reason on failure.
bool WriteNodeRecords(int dirFd, const std::string& dir, int node, const NodeRecords& records, std::string& error);

}  // namespace launch

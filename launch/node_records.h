// Writing the node's own records (session/node_records.h builds them) into
// the node's directory on the host.
#pragma once
#include <string>

#include "session/node_records.h"

namespace launch {

// Writes CONFIG.<n>, SXDOOR.<n>, DATA/SXDOOR.<n> and ZUZEZEZU.CFG into dir
// (which must exist; DATA is made). Answers false with a reason on failure.
bool WriteNodeRecords(const std::string& dir, int node, const NodeRecords& records, std::string& error);

}  // namespace launch

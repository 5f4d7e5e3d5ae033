// A small BBS tree for one node, as a BBS leaves it before it runs the door:
// CONFIG.<node>, SXDOOR.<node>, DATA\SXDOOR.<node>, ZUZEZEZU.CFG and an
// empty message area, with the demo caller's records (session/node_records.h).
// Used by the demo, the benchmarks and fuzz targets, and sysops trying the
// door.
#pragma once
#include <string>

#include "session/node_records.h"

// Writes the tree into dir (which must exist); the message area is
// dir/MSGS. Answers false with a reason on failure.
bool WriteDemoBbs(const std::string& dir, const NodeCaller& caller, std::string& error);
// The same with records already built (and changed) for the node.
bool WriteDemoBbsRecords(const std::string& dir, int node, const NodeRecords& records, std::string& error);

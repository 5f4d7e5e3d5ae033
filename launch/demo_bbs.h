// A small BBS tree for one node, as a BBS leaves it before it runs the door:
// CONFIG.<node>, SXDOOR.<node>, DATA\SXDOOR.<node>, ZUZEZEZU.CFG and an
// empty message area. Used by the demo, the tests and sysops trying the door.
#pragma once
#include <string>

#include "launch/node_records.h"

// The demo caller: a local login on node 1 with an hour left, the status line
// on, ANSI, no capture, and fixed figures for the rest; a caller of the tree
// starts from it and changes what it needs.
launch::NodeCaller DemoCaller();

// The node's records for that caller, with the given places; the one set of
// default records the demo tree and the layers' test fixtures start from.
launch::NodeRecords DemoBbsRecords(const launch::NodeCaller& caller, const launch::NodePaths& paths);

// Writes the tree into dir (which must exist); the message area is
// dir/MSGS. Answers false with a reason on failure.
bool WriteDemoBbs(const std::string& dir, const launch::NodeCaller& caller, std::string& error);
// The same with records already built (and changed) for the node.
bool WriteDemoBbsRecords(const std::string& dir, int node, const launch::NodeRecords& records, std::string& error);

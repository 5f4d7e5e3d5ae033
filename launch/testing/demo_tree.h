// Test support: the demo tree's node records (launch/demo_bbs.h) in the
// session's own record types, for the fixtures of the layers below launch/,
// which see only those types, and the tree written from them.
#pragma once
#include <string>

#include "session/drop_files.h"

namespace launch::testing {

struct DemoRecords {
  NodeConfigRecord Config;
  DoorInfoRecord Door;
  std::string OrderConfig;  // ZUZEZEZU.CFG's text
};

// The demo caller's records, with the given places (DOS paths).
DemoRecords DemoRecordsAt(const std::string& doorFileDirectory, const std::string& captureDirectory,
                          const std::string& messageArea);
// Writes CONFIG.<node>, SXDOOR.<node>, DATA/SXDOOR.<node>, ZUZEZEZU.CFG and an
// empty MSGS into dir, as quorla-make-bbs does; false with a reason on
// failure.
bool WriteDemoTree(const std::string& dir, int node, const DemoRecords& records, std::string& error);

}  // namespace launch::testing

// A small BBS tree for one node, as a BBS leaves it before it runs the door:
// CONFIG.<node>, SXDOOR.<node>, DATA\SXDOOR.<node>, ZUZEZEZU.CFG and an
// empty message area. Used by the demo, the tests and sysops trying the door.
#pragma once
#include <cstdint>
#include <string>

#include "launch/node_records.h"

struct DemoBbsOptions {
  int Node = 1;
  std::string UserName = "Demo Caller";
  std::string UserDetail = "Somewhere, Earth";
  int32_t TimeLimit = 3600;       // seconds
  bool LocalLogin = true;
  bool StatusLine = true;
  bool Capture = false;
  bool Ansi = true;
  int32_t BaudRate = 38400;
  uint8_t ComPort = 1;
};

// The node's records for the demo caller, with the given places; the one set
// of default records the demo tree and the layers' test fixtures start from.
launch::NodeRecords DemoBbsRecords(const DemoBbsOptions& options, const launch::NodePaths& paths);

// Writes the tree into dir (which must exist); the message area is
// dir/MSGS. Answers false with a reason on failure.
bool WriteDemoBbs(const std::string& dir, const DemoBbsOptions& options, std::string& error);

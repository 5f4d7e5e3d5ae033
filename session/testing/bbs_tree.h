// Test fixture of the layers from session/ up: a BBS tree for one node in a
// fresh temporary directory, its records the demo tree's
// (session/node_records.h) with the status line off, and a test machine booted on it as the BBS starts the door.
// CONFIG.<node>, DATA\SXDOOR.<node>, ZUZEZEZU.CFG and MSGS lie in the BBS's
// directory, which is also the current one; SXDOOR.<node> lies in the door
// file directory, the capture file in the capture directory.
//
// The door names the tree C:\BBS (drive C: on the temporary directory, the
// door file directory C:\BBS\DOORS, captures in C:\BBS\CAP), or, for tests
// that name the files by their host paths, the temporary directory itself by
// its host path (every file in it).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/testing/temp_dir.h"
#include "session/drop_files.h"

namespace bbs_testing {

enum class TreeNames { DriveC, HostPaths };

struct BbsTree {
  explicit BbsTree(TreeNames names = TreeNames::DriveC);
  BbsTree(const BbsTree&) = delete;
  BbsTree& operator=(const BbsTree&) = delete;

  pc::testing::TempDir Temp{"bbs"};
  std::filesystem::path Root = Temp.Path;
  TreeNames Names;
  std::filesystem::path BbsDir;  // the BBS's directory on the host
  std::string System;            // the same as the door names it
  std::string Node = "1";
  NodeConfigRecord Config;
  DoorInfoRecord Door;
  std::string OrderConfig;       // ZUZEZEZU.CFG's text

  std::filesystem::path ConfigPath() const;
  std::filesystem::path DoorPath() const;
  std::filesystem::path CapturePath() const;

  // Writes CONFIG.<node> and SXDOOR.<node> only.
  void Write() const;
  // Writes the whole tree: the two, DATA\SXDOOR.<node>, ZUZEZEZU.CFG, MSGS.
  void WriteAll() const;
  // Boots with the current directory on the BBS's directory, the command
  // line and the environment (none given: SYSTEM naming the tree).
  void Boot(std::vector<std::string> arguments, std::vector<std::string> environment = {},
            pc::MachineConfig config = {}) const;
};

}  // namespace bbs_testing

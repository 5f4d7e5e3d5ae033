// Test support of launch/'s tests: a temporary BBS directory with the
// sysop's settings file (quorla.conf), its message area (MSGS) and a
// DOOR32.SYS for a local caller on a node, as a BBS leaves them for the door.
#pragma once
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "pc/testing/temp_dir.h"

namespace launch_testing {

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

inline unsigned ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct DoorTree {
  pc::testing::TempDir Temp{"launch"};
  std::string Dir = Temp.Path.string();
  std::string Config = Dir + "/quorla.conf";
  std::string Nodes = Dir + "/nodes";

  explicit DoorTree(const std::string& settings = "") {
    mkdir((Dir + "/MSGS").c_str(), 0700);
    WriteText(Config, settings);
  }
  // A DOOR32.SYS for a local caller on `node`; answers its path.
  std::string DropFile(int node) const {
    const std::string path = Dir + "/door32-" + std::to_string(node) + ".sys";
    WriteText(path, "0\r\n0\r\n38400\r\nMyBBS\r\n1\r\nRhea Caller\r\nRook\r\n55\r\n30\r\n1\r\n" +
                        std::to_string(node) + "\r\n");
    return path;
  }
};

}  // namespace launch_testing

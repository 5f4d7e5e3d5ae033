// What the door server reads from the sysop's settings file: the node
// directory and the minutes each caller gets.
#pragma once
#include <string>

namespace serve {

struct ServeSettings {
  std::string NodeDir;   // "node_directory"; default nodes/ beside the settings file
  int MinutesLeft = 60;  // "serve_minutes": time left written in each caller's drop file
};

// Reads `key = value` lines (# comments); keys for the door itself are left
// to it. False with "FILE:LINE: reason" when the file or a value is bad.
bool ReadServeSettings(const std::string& path, ServeSettings& settings, std::string& error);

}  // namespace serve

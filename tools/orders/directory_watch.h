// Waiting, at no cost, until something in a directory changes (inotify).
#pragma once
#include <string>

namespace orders {

struct DirectoryWatch {
  int Fd = -1;
};

// Starts watching for files written, renamed into or removed from the
// directory; false with a reason when it cannot be watched.
bool WatchDirectory(const std::string& dir, DirectoryWatch& watch, std::string& error);
// Blocks until the next change; false with a reason when the directory
// itself has gone or the watch failed.
bool WaitForChange(DirectoryWatch& watch, std::string& error);

}  // namespace orders

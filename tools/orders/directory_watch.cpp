// Directory changes through inotify: a blocking read, so waiting costs nothing.
#include "tools/orders/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orders {

namespace {

constexpr uint32_t Changes = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE;
// Events after which the watch no longer follows the directory at its path, so waiting ends with
// an error.
constexpr uint32_t Gone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

}  // namespace

bool WatchDirectory(const std::string& dir, DirectoryWatch& watch, std::string& error) {
  watch.Fd = inotify_init1(IN_CLOEXEC);
  // IN_ONLYDIR makes the call fail for a path that is not a directory.
  if (watch.Fd < 0 || inotify_add_watch(watch.Fd, dir.c_str(), Changes | Gone | IN_ONLYDIR) < 0) {
    error = "cannot watch " + dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool WaitForChange(DirectoryWatch& watch, std::string& error) {
  // Aligned because the events are used in place, and large enough for one with the longest file
  // name, without which the read would fail.
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  do n = ::read(watch.Fd, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    error = std::string("watching the directory failed: ") + (n < 0 ? std::strerror(errno) : "end of events");
    return false;
  }
  // One read can return several events; all are checked, since the directory's end may follow an
  // ordinary change.
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if (event->mask & Gone) {
      error = "the directory has gone";
      return false;
    }
    // `len` covers the name and its padding, so this lands on the next event.
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return true;
}

}  // namespace orders

// The page's files, read from its directory for each request.
#pragma once
#include <string>

namespace serve {

// The largest file the page may have (xterm.js is under 300 KB).
constexpr size_t MaxPageFileBytes = 2 * 1024 * 1024;

// Reads a regular file of the page's directory (never through a link at
// its last step, never a device or a fifo); false with the reason.
bool ReadPageFile(const std::string& directory, const std::string& name, std::string& body, std::string& reason);

}  // namespace serve

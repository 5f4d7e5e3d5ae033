// The page's files, read from its directory once when the server starts
// (and again on SIGHUP), each kept as its whole answer and shared by every
// browser it is sent to.
#pragma once
#include <map>
#include <memory>
#include <string>

namespace serve {

// The largest file the page may have (xterm.js is under 300 KB).
constexpr size_t MaxPageFileBytes = 2 * 1024 * 1024;

struct PageFile {
  const char* Path;  // the only path that serves it
  const char* File;  // its name in the page's directory
  const char* ContentType;
};

inline constexpr PageFile PageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/quorla.js", "quorla.js", "text/javascript; charset=utf-8"},
    {"/quorla.css", "quorla.css", "text/css; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
};

// A page file's whole 200 response, or why there is none.
struct LoadedPage {
  std::shared_ptr<const std::string> Response;
  std::string Reason;
};

// By file name: every one of PageFiles.
using PageSet = std::map<std::string, LoadedPage, std::less<>>;

// Reads a regular file of the page's directory (never through a link at
// its last step, never a device or a fifo); false with the reason.
bool ReadPageFile(const std::string& directory, const std::string& name, std::string& body, std::string& reason);

// Reads one of the page's files and makes its answer.
LoadedPage LoadPageFile(const std::string& directory, const std::string& name, const std::string& contentType);

// Reads all of the page's files: at most MaxPageFileBytes each.
PageSet LoadPageFiles(const std::string& directory);

}  // namespace serve

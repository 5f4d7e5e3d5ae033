// The sysop socket's requests: one line (UTF-8, LF) each, read into what it
// asks for without touching the machine.
//   key NAME...   types the named keys (pc_keys.h names)      -> ok
//   text STRING   types each character as a plain key        -> ok
//   screen        -> screen COLS ROWS X Y HEX (screen_line.h)
//   watch         -> ok, then a screen line now and at every change
//   unwatch       -> ok, and no more screen lines unasked
//   status        -> status JSON (sysop_status.h): the node, its caller, what the door does
//   help          -> help and the requests, on one line
// and "error REASON" for anything wrong; a refused request types nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class SysopVerb : uint8_t { Type, Screen, Watch, Unwatch, Status, Help, Invalid };

struct SysopRequest {
  SysopVerb Verb = SysopVerb::Invalid;
  std::vector<uint16_t> Keystrokes;  // Type: the keys, in order
  std::string Error;                 // Invalid: the answer, "error REASON"
};

// Reads one request line (without its LF; a CR before it is ignored).
SysopRequest ParseSysopRequest(std::string_view line);

// The answer to help.
extern const char SysopHelp[];

}  // namespace host

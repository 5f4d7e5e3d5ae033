// The sysop tool's keys: what the sysop types in the attached terminal turned
// into sysop socket requests, as the door's own terminal turns them into PC
// keys, plus the tool's own keys: Ctrl-] detaches, and Ctrl-\ starts a
// two- or three-key stand-in for a key a terminal may not pass on:
//   Ctrl-\ 1..9, 0      F1..F10
//   Ctrl-\ s 1..9, 0    Shift-F1..Shift-F10
//   Ctrl-\ c 1..9, 0    Ctrl-F1..Ctrl-F10
//   Ctrl-\ a LETTER     Alt-LETTER
//   Ctrl-\ Ctrl-\       Ctrl-\ itself;  Ctrl-\ ]  Ctrl-] itself
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal_keys.h"

namespace sysop {

constexpr uint32_t DetachKey = 0x1D;  // Ctrl-]
constexpr uint32_t PrefixKey = 0x1C;  // Ctrl-\ (0x1C)

enum class Prefix : uint8_t { None, Started, Shift, Ctrl, Alt };

struct SysopKeys {
  host::TerminalKeys Terminal;
  Prefix Pending = Prefix::None;
};

// What a key asks the tool to do.
struct SysopKeyResult {
  std::vector<std::string> Requests;  // request lines for the socket, without LF
  bool Detach = false;
  std::string Note;  // a short word for the tool's status line
};

// The request that types the keystroke: "key NAME" for a named key, "text C"
// for a plain character; empty for a keystroke neither can type.
std::string RequestForKeystroke(uint16_t keystroke);

// Takes one key read by wget_wch (as host::TranslateTerminalKey does).
void TakeSysopKey(SysopKeys& keys, bool isKeyCode, uint32_t key, int64_t nowMicros, SysopKeyResult& result);
// The Esc held back, once its time has passed without a letter.
void ExpireSysopEscape(SysopKeys& keys, int64_t nowMicros, SysopKeyResult& result);

}  // namespace sysop

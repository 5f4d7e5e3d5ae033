// The sysop socket (QUORLA_SYSOP_SOCKET): a Unix stream socket through which
// the sysop's tools type keys and read the screen. Only the door's own user
// and root may connect; several clients may. One request per line (UTF-8,
// LF), one answer line each:
//   key NAME...   types the named keys (pc_keys.h names)      -> ok
//   text STRING   types each character as a plain key        -> ok
//   screen        -> screen COLS ROWS X Y HEX: the displayed text memory,
//                    character and attribute byte per cell in lower-case
//                    hexadecimal, and the hardware cursor's column and row
//                    (1-based)
// and "error REASON" for anything wrong; a refused request types nothing.
#pragma once
#include <string>

namespace host {

// Creates the socket file (mode 0600) and watches it; false with the reason
// when it cannot. A stale socket file left by a door that is gone is
// replaced; a live one, or a file of another kind, is not.
bool OpenSysopSocket(const std::string& path, std::string& error);
// Drops every client, closes the socket and removes its file.
void CloseSysopSocket();

}  // namespace host

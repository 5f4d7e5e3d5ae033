// The sysop's settings file (quorla.conf): what the drop files do not say.
// Plain "key = value" lines; "#" starts a comment line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/line_value.h"
#include "host/setting.h"
#include "session/node_records.h"

namespace launch {

using ::ArtistCount;
using ::MacroCount;

// Telnet on a socket the BBS hands over: always, never, or as the host shows
// (launch/caller_line.h).
enum class SocketTelnet : uint8_t { Auto, Yes, No };

// Every default here is the one documented in the sysop's guide and written
// in the sample settings file, but utf8: a file that names none means code
// page 437, as it always has, and the sample names auto for the lines the
// door owns. The ones the node's records carry (prompt, artists, macros,
// colours) are NodeSettings'. Texts are code page 437; paths are host
// paths, absolute once read from a file.
struct SysopSettings : NodeSettings {
  std::string Area;                // message area; default MSGS beside the file
  bool ShowRealName = false;       // "name = real"; the alias by default
  std::string NodeDirectory;       // default nodes beside the file
  std::string UnfiledDirectory;    // empty: the door's own default
  std::string CaptureDirectory;    // empty: the node's directory
  bool WriteBackTime = false;      // DOOR.SYS lines 18 and 19
  // Callers' terminals: "yes" UTF-8, "no" code page 437, "auto" found out per caller.
  host::LineCharset Utf8 = host::LineCharset::Cp437;
  std::string OrderHook;           // empty: none
  bool ConsoleCopy = false;
  int ServeMinutes = 60;           // the door server's: time left in each caller's drop file
  int LockWaitSeconds = 10;        // the message area lock's longest wait
  int OrdersPerCall = 100;         // orders one call may save
  SocketTelnet InheritedSocketTelnet = SocketTelnet::Auto;  // "socket_telnet"
  std::string Log;                 // the door's log file; empty: standard error
  std::string SysopSocketDirectory;  // node-<n>.sock for each node; empty: none
  // The door server's SSH callers: its host key (made when missing; default
  // ssh_host_key in the node directory), the file of keys allowed to log in
  // (empty: anyone, as on telnet), and "ssh_name = prompt" to ask for the
  // name instead of taking the SSH user name.
  std::string SshHostKey;
  std::string SshAuthorizedKeys;
  bool SshNamePrompt = false;
};

// The settings file's rows, filling `settings`: each key with its kind and
// bounds, and the environment variable that hands it on to the door where it
// has one.
std::vector<host::Setting> SettingsFileRows(SysopSettings& settings);
// The rows among them that hand a value on to the door through its
// environment.
std::vector<host::Setting> SettingsEnvironmentRows(SysopSettings& settings);

// Reads the settings file `path` whose text is `text`. Relative paths count
// from the file's directory. Every malformed line, unknown key, repeated key
// or bad value adds one error "PATH:LINE: KEY: reason".
SysopSettings ParseSettingsFile(const std::string& path, std::string_view text, std::vector<std::string>& errors);
// Reads the file at path (at most 1 MiB) and parses it; a file that cannot be
// read is one error "PATH: reason".
SysopSettings ReadSettingsFile(const std::string& path, std::vector<std::string>& errors);

}  // namespace launch

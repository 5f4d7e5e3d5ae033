// Which line the door gives its caller in the drop-file form: from the drop
// file, the descriptors the BBS left open, the command line and the
// environment.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/line_value.h"
#include "launch/command_line.h"
#include "launch/drop_file.h"
#include "launch/settings_file.h"

namespace launch {

struct CallerLineBinding {
  bool LocalLogin = true;
  int ComPort = 1;             // the port the node's configuration names
  // The caller's line: the one chosen here, or the environment's as it
  // parses; none for a local login or an environment value the door will
  // refuse.
  std::optional<host::LineValue> Line;
  bool LineFromEnvironment = false;  // QUORLA_COM<port> is set, and stays as it is
  int Descriptor = -1;         // an inherited descriptor the line uses, to be checked
  bool NoLocalScreen = false;  // the terminal the door has is the caller's or the BBS's
  std::string CharsetNote;     // why the settings' utf8 = auto is not used here, for the log
};

// DOOR32.SYS type 2 is the socket of line 2; a type-2 handle that is -1 or
// an open descriptor of another kind (0, as BBSes that run the door on a
// pseudo-terminal write) means the door's standard input and output.
// Type 1 is the descriptor as a plain line. Type 0 is a local login, unless
// its handle is a live socket: then the caller is on the door's standard
// input and output when both are a terminal (a BBS that runs its doors on a
// pseudo-terminal it relays, and names the caller's socket too), else on
// that socket (a BBS that hands over the caller's socket but writes 0).
// DOOR.SYS and DORINFO name a COM port (0: local). --stdio, --socket and
// --connect make the caller remote on that line whatever the file says; a
// QUORLA_COMn already in the environment wins over any line chosen here. An
// inherited socket speaks telnet as the settings' socket_telnet says; auto
// is telnet unless SBBSNODE is set (Synchronet keeps telnet to itself and
// relays plain bytes); a connection to the BBS's port carries plain bytes.
// The settings' utf8 adds utf8 or utf8=auto, auto only on a line the door
// owns (a terminal on its standard input) and for a caller with ANSI: a
// socket the BBS hands over or relays is left as the BBS settled it. False
// with a reason for a remote caller with no line at all.
bool BindCallerLine(const DropFile& file, const LaunchOptions& options, const SysopSettings& settings,
                    const std::vector<std::string>& environment, CallerLineBinding& binding, std::string& error);

}  // namespace launch

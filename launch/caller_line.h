// Which line the door gives its caller in the drop-file form: from the drop
// file, the command line and the environment.
#pragma once
#include <string>
#include <vector>

#include "host/line_value.h"
#include "launch/command_line.h"
#include "launch/drop_file.h"

namespace launch {

struct CallerLineBinding {
  bool LocalLogin = true;
  int ComPort = 1;             // the port the node's configuration names
  std::string ComValue;        // QUORLA_COM<port> to set; empty: leave the environment's
  int Descriptor = -1;         // an inherited descriptor the line uses, to be checked
  bool NoLocalScreen = false;  // the caller is on standard input and output
};

// DOOR32.SYS type 2 is the socket of line 2 with telnet, type 1 the same
// descriptor as a plain line, type 0 a local login; DOOR.SYS and DORINFO
// name a COM port (0: local). --stdio and --socket make the caller remote on
// that line whatever the file says; a QUORLA_COMn already in the environment
// wins over any line chosen here. The charset adds utf8 or utf8=auto. False with a reason for a remote caller
// with no line at all.
bool BindCallerLine(const DropFile& file, const LaunchOptions& options, host::LineCharset charset,
                    const std::vector<std::string>& environment, CallerLineBinding& binding, std::string& error);

}  // namespace launch

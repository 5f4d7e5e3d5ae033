// The door's command line: the node-file form "quorla NODE" as BBSes of the
// door's own kind run it, the drop-file form with its options, and the
// settings check.
#pragma once
#include <string>

namespace launch {

struct LaunchOptions {
  bool Help = false;
  bool Version = false;
  bool Check = false;               // --check: check the settings and end
  std::string NodeArgument;         // NODE in the node-file form, as given
  int Node = 0;                     // --node N in the drop-file form; 0: the drop file's
  std::string DropFile;             // --dropfile PATH; empty: the node-file form
  std::string Config = "quorla.conf";
  std::string Log;                  // --log FILE; empty: the settings file's, else standard error
  bool Stdio = false;               // --stdio
  int Socket = -1;                  // --socket N
  std::string Connect;              // --connect HOST:PORT: the BBS's port the door connects to
};

// Reads argv[1..]. False with a reason for an unknown option or argument, a
// missing or bad value, or options that do not go together.
bool ParseCommandLine(int argc, char** argv, LaunchOptions& options, std::string& error);

// The text --help prints.
std::string UsageText();

}  // namespace launch

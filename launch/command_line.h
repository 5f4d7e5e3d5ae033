// The door's command line: the node-file form "quorla NODE" as BBSes of the
// door's own kind run it, and the drop-file form with its options.
#pragma once
#include <string>

namespace launch {

struct LaunchOptions {
  bool Help = false;
  bool Version = false;
  std::string DropFile;             // --dropfile PATH; empty: the node-file form
  std::string Config = "quorla.conf";
  bool Stdio = false;               // --stdio
  int Socket = -1;                  // --socket N
  int Node = 0;                     // --node N; 0: the drop file's
};

// Reads argv[1..]. Arguments that do not start with "--" are the node-file
// form's and are left alone. False with a reason for an unknown option, a
// missing or bad value, or drop-file options without --dropfile.
bool ParseCommandLine(int argc, char** argv, LaunchOptions& options, std::string& error);

// The text --help prints.
extern const char UsageText[];

}  // namespace launch

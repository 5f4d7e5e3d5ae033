// Reading the door's command line, and its usage text.
#include "launch/command_line.h"

#include <cstdlib>

namespace launch {
namespace {

bool WholeNumber(const std::string& text, long low, long high, int& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long number = std::strtol(text.c_str(), nullptr, 10);
  if (number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

const char UsageText[] =
    "usage: quorla NODE\n"
    "       quorla --dropfile PATH [--config FILE] [--stdio | --socket N] [--node N]\n"
    "\n"
    "The first form runs node NODE from the door's own node files (CONFIG.<n>,\n"
    "SXDOOR.<n>) under SYSTEM. The second runs the door from a DOOR32.SYS,\n"
    "DOOR.SYS or DORINFO1.DEF, with the sysop's settings file.\n"
    "\n"
    "  --dropfile PATH  the drop file the BBS wrote for this caller\n"
    "  --config FILE    the settings file (default quorla.conf in this directory)\n"
    "  --stdio          the caller is on standard input and output (a pseudo-terminal)\n"
    "  --socket N       the caller's socket is descriptor N (telnet spoken on it)\n"
    "  --node N         the node number, for a DORINFO1.DEF that names none\n"
    "  --help           this text\n"
    "  --version        the door's version\n";

bool ParseCommandLine(int argc, char** argv, LaunchOptions& options, std::string& error) {
  bool dropOption = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (!flag.starts_with("--")) continue;
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return error = flag + " needs a value", false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (flag == "--help") {
      options.Help = true;
    } else if (flag == "--version") {
      options.Version = true;
    } else if (flag == "--dropfile") {
      if (!value(options.DropFile)) return false;
      if (options.DropFile.empty()) return error = "--dropfile needs a path", false;
    } else if (flag == "--config") {
      if (!value(options.Config)) return false;
      dropOption = true;
    } else if (flag == "--stdio") {
      options.Stdio = dropOption = true;
    } else if (flag == "--socket") {
      if (!value(text)) return false;
      if (!WholeNumber(text, 0, 1 << 20, options.Socket)) return error = "--socket " + text + ": not a descriptor number", false;
      dropOption = true;
    } else if (flag == "--node") {
      if (!value(text)) return false;
      if (!WholeNumber(text, 1, 255, options.Node)) return error = "--node " + text + ": must be 1 to 255", false;
      dropOption = true;
    } else {
      return error = "unknown option " + flag, false;
    }
  }
  if (options.Stdio && options.Socket >= 0) return error = "--stdio and --socket exclude each other", false;
  if (dropOption && options.DropFile.empty() && !options.Help && !options.Version)
    return error = "--config, --stdio, --socket and --node go with --dropfile", false;
  return true;
}

}  // namespace launch

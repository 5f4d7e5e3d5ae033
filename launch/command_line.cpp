// Reading the door's command line, and its usage text.
#include "launch/command_line.h"

#include <vector>

#include "host/line_value.h"
#include "host/options.h"
#include "host/settings_path.h"

namespace launch {
namespace {

// The highest number --socket takes, 1048576, which is well within an int.
constexpr int MaxDescriptor = 1 << 20;

// The one table behind both the parsing and the help text, so an option added here appears in
// both. Its entries hold pointers to the arguments, which must therefore outlive the table. The
// last three are kept outside LaunchOptions because ParseCommandLine works on them before it
// stores them.
std::vector<host::Setting> OptionTable(LaunchOptions& o, std::string& config, int& node, int& socket) {
  return {
      {"--dropfile", "PATH", "the drop file the BBS wrote for this caller", host::Text(&o.DropFile)},
      {"--config", "FILE", "the settings file (default quorla.conf in this directory, else the installed one)",
        host::Text(&config)},
      {"--stdio", "", "the caller is on standard input and output (a pseudo-terminal)", host::Switch(&o.Stdio)},
      {"--socket", "N", "the caller's socket is descriptor N (telnet spoken on it)",
       host::Number(&socket, 0, MaxDescriptor)},
      {"--connect", "HOST:PORT", "connect to the BBS's port for the caller (plain bytes)", host::Text(&o.Connect)},
      {"--node", "N", "the node number, for a DORINFO1.DEF that names none", host::Number(&node, 1, 255)},
      {"--log", "FILE", "append the log to FILE (default: the settings file's log)", host::Text(&o.Log)},
      {"--check", "", "check the settings file, its directories and programs, and end", host::Switch(&o.Check)},
      {"--help", "", "this text", host::Switch(&o.Help)},
      {"--version", "", "the door's version", host::Switch(&o.Version)},
  };
}

}  // namespace

// No arguments are read here: the local variables only give the table something to point at while
// its help text is made.
std::string UsageText() {
  LaunchOptions unused;
  std::string config;
  int node, socket;
  return "usage: quorla NODE [--log FILE]\n"
         "       quorla --dropfile PATH [--config FILE] [--stdio | --socket N | --connect HOST:PORT]\n"
         "              [--node N] [--log FILE]\n"
         "       quorla --check [--config FILE]\n"
         "\n"
         "The first form runs node NODE (1 to 255) from the door's own node files\n"
         "(CONFIG.<n>, SXDOOR.<n>) under SYSTEM. The second runs the door from a\n"
         "DOOR32.SYS, DOOR.SYS or DORINFO1.DEF, with the sysop's settings file. The\n"
         "third checks the settings file as this user: one line per problem, exit 1\n"
         "when there is any.\n"
         "\n" +
         host::OptionsHelp(OptionTable(unused, config, node, socket));
}

// Reads the options first, then refuses combinations that do not go together, then handles the
// operands of the form that is left. The table writes straight into options, so after a false they
// may be partly filled and must not be used.
bool ParseCommandLine(int argc, char** argv, LaunchOptions& options, std::string& error) {
  std::string config;
  // Both values mean "not given". They lie outside the ranges the table accepts, 1 to 255 and 0
  // upwards, so no given value can be mistaken for them.
  int node = 0, socket = -1;
  std::vector<std::string> operands;
  if (!host::ReadOptions(OptionTable(options, config, node, socket), argc, argv, operands, error)) return false;
  // Comes before the checks on combinations, so --help is answered beside options that would
  // otherwise be refused. Config, Socket and Node then keep their defaults.
  if (options.Help || options.Version) return true;
  options.Config = config.empty() ? host::DefaultSettingsPath() : config;
  options.Socket = socket;
  const bool dropForm = !options.DropFile.empty();
  if (dropForm && options.Check) return error = "--dropfile and --check exclude each other", false;
  const bool connect = !options.Connect.empty();
  // Counts the ways of naming a line that were given: --stdio with --socket 5 makes 2 and is
  // refused. None at all is fine, as the drop file may name the line.
  if (int{options.Stdio} + int{socket >= 0} + int{connect} > 1)
    return error = "--stdio, --socket and --connect exclude each other", false;
  if (!dropForm && (options.Stdio || socket >= 0 || connect || node > 0))
    return error = "--stdio, --socket, --connect and --node go with --dropfile", false;
  std::string reason;
  // The address is parsed only to judge it, and the parsed line and its reason are dropped. A
  // comma is refused first because it separates options in a line value, so "bbs:23,utf8" would
  // carry one in with the address.
  if (host::LineValue line; connect && (options.Connect.find(',') != std::string::npos ||
                                        !host::ParseLineValue("tcp-connect:" + options.Connect, 0, line, reason)))
    return error = "--connect needs HOST:PORT (a port from 1 to 65535 or a service name)", false;
  // Looks at the text as given, since options.Config already holds the default path by now.
  if (!dropForm && !options.Check && !config.empty()) return error = "--config goes with --dropfile or --check", false;
  if (dropForm || options.Check) {
    if (!operands.empty()) return error = "unexpected argument '" + operands[0] + "'", false;
    // Always 0 for --check, because --node without --dropfile was refused above.
    options.Node = node;
    return true;
  }
  // NODE goes to the door as it is: its own start-up judges it as it always has.
  if (operands.size() > 1) return error = "unexpected argument '" + operands[1] + "'", false;
  // With no operand this is still a success, and NodeArgument stays empty.
  if (!operands.empty()) options.NodeArgument = operands[0];
  return true;
}

}  // namespace launch

// quorla-make-bbs DIR [options]: writes a one-node BBS tree for trying the
// door, and the sample settings file for running it from a drop file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/options.h"

#include "launch/sample_settings.h"
#include "launch/demo_bbs.h"
#include "launch/node_records.h"

namespace {

// 86400 seconds, the largest value --time-limit takes.
constexpr int MostSeconds = 24 * 60 * 60;
constexpr int HighestBaud = 115200;

struct Options {
  // Starts as the demo caller, and options such as --node, --user and --baud write straight into
  // it. The other members are kept apart because main converts them first.
  NodeCaller Bbs = DemoCaller();
  int ComPort = 1;
  // The first three are the opposite of the caller's fields: main sets LocalLogin, StatusLine and
  // Ansi to their negation, so with no option given all three come out true.
  bool Remote = false, NoStatusLine = false, Ascii = false, Force = false, Help = false, Version = false;
};

// The setters are given addresses inside o, so o must outlive the returned table.
std::vector<host::Setting> OptionTable(Options& o) {
  return {
      {"--node", "N", "the node number (default 1)", host::Number(&o.Bbs.Node, 1, 255)},
      {"--user", "NAME", "the caller's name (default Demo Caller)", host::Text(&o.Bbs.UserName)},
      {"--time-limit", "SECONDS", "the caller's time left (default 3600)",
       host::Number(&o.Bbs.TimeLimit, 1, MostSeconds)},
      {"--remote", "", "the caller is remote on the node's COM port (default: a local login)", host::Switch(&o.Remote)},
      {"--no-status-line", "", "the sysop's status line off", host::Switch(&o.NoStatusLine)},
      {"--capture", "", "the capture file on from the start", host::Switch(&o.Bbs.Capture)},
      {"--ascii", "", "the caller's terminal takes no ANSI", host::Switch(&o.Ascii)},
      {"--baud", "N", "the caller's speed (default 38400)", host::Number(&o.Bbs.BaudRate, 300, HighestBaud)},
      {"--com", "N", "the node's COM port (default 1)", host::Number(&o.ComPort, 1, 8)},
      {"--force", "", "write ZUZEZEZU.CFG and quorla.conf anew when they exist", host::Switch(&o.Force)},
      {"--help", "", "this text", host::Switch(&o.Help)},
      {"--version", "", "the version", host::Switch(&o.Version)},
  };
}

std::string UsageText() {
  // The table needs an Options to point into, but only its names and help texts are used here.
  Options unused;
  return "usage: quorla-make-bbs DIR [options]\n"
         "\n"
         "Writes a one-node BBS tree into DIR (made when missing): CONFIG.<n>, SXDOOR.<n>,\n"
         "DATA/SXDOOR.<n>, ZUZEZEZU.CFG, an empty message area MSGS, and the sample\n"
         "settings file quorla.conf. An existing ZUZEZEZU.CFG or quorla.conf is kept\n"
         "unless --force is given.\n"
         "\n" +
         host::OptionsHelp(OptionTable(unused));
}

// The demo tree's sysop sockets, beside its settings file.
constexpr const char* SocketDirectory = "sockets";

// The sample settings, naming the tree's socket directory so that
// quorla-sysop and quorla-snap find its nodes.
std::string DemoSettings() {
  std::string text = launch::SampleSettings;
  // The newlines on both sides make this match a whole line with an empty value, so neither a
  // longer line nor a setting already filled in is touched.
  const std::string unset = "\nsysop_socket_directory =\n";
  const size_t at = text.find(unset);
  // A sample without that exact line is returned unchanged.
  if (at != std::string::npos)
    text.replace(at, unset.size(), "\nsysop_socket_directory = " + std::string(SocketDirectory) + "\n");
  return text;
}

std::string AbsoluteDirectory(const std::string& dir) {
  // Made absolute from the current directory, with "." and ".." folded by text alone. In /srv,
  // "./a/../bbs/" becomes "/srv/bbs/", and the loop then takes off the last slash; its size test
  // keeps a bare "/" whole.
  std::string path = std::filesystem::absolute(dir).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The door beside this program when it is there (a build tree, an install),
// else the name on the PATH.
std::string DoorProgram() {
  std::error_code unknown;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", unknown);
  const std::filesystem::path beside = self.parent_path() / "quorla";
  // When the link cannot be read, beside is only the relative "quorla", so the error is tested
  // first and the bare name is answered.
  return !unknown && access(beside.c_str(), X_OK) == 0 ? beside.string() : "quorla";
}

// Answers exit code 2 for main to return; failures while making the tree give 1.
int UsageError(const std::string& reason) {
  std::fputs(host::UsageRefusal("quorla-make-bbs", reason).c_str(), stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> operands;
  std::string error;
  if (!host::ReadOptions(OptionTable(o), argc, argv, operands, error)) return UsageError(error);
  // Answered before the operands are counted, so --help and --version work without DIR.
  if (o.Help) return std::fputs(UsageText().c_str(), stdout), 0;
  if (o.Version) return std::printf("quorla-make-bbs %s\n", QUORLA_VERSION), 0;
  if (operands.size() != 1) return UsageError(operands.empty() ? "give DIR" : "unexpected argument '" + operands[1] + "'");
  NodeCaller options = o.Bbs;
  // The cast loses nothing, as the table limits --com to 1 to 8.
  options.ComPort = static_cast<uint8_t>(o.ComPort);
  options.LocalLogin = !o.Remote;
  options.StatusLine = !o.NoStatusLine;
  options.Ansi = !o.Ascii;
  launch::StampCallTime(options);
  const bool force = o.Force;
  std::error_code made;
  std::filesystem::create_directories(operands[0], made);
  // The error code is tested, not the call's result, which is also false when the directory
  // already exists.
  if (made) {
    std::fprintf(stderr, "quorla-make-bbs: cannot make %s: %s\n", operands[0].c_str(), made.message().c_str());
    return 1;
  }
  // The records name the tree by its absolute path, so the door finds it from
  // wherever it is started.
  const std::string dir = AbsoluteDirectory(operands[0]);
  // sizeof counts the terminating zero, so the ending adds 5 characters: a path of 20 needs 25.
  // The absolute path is measured because that is what the records hold.
  if (dir.size() + sizeof "\\MSGS" - 1 > launch::MessageAreaLimit) {
    std::fprintf(stderr, "quorla-make-bbs: %s: the message area's name would be longer than %zu characters\n",
                 dir.c_str(), launch::MessageAreaLimit);
    return 1;
  }
  // Both names are checked before anything is written into the tree, so one existing file stops
  // the whole run and leaves the other as it was.
  for (const char* kept : {"ZUZEZEZU.CFG", "quorla.conf"}) {
    if (!force && std::filesystem::exists(dir + "/" + kept)) {
      std::fprintf(stderr, "quorla-make-bbs: %s/%s exists: not overwritten (use --force to write it anew)\n",
                   dir.c_str(), kept);
      return 1;
    }
  }
  if (!WriteDemoBbs(dir, options, error)) {
    std::fprintf(stderr, "quorla-make-bbs: %s\n", error.c_str());
    return 1;
  }
  ::mkdir((dir + "/" + SocketDirectory).c_str(), 0700);
  std::ofstream settings(dir + "/quorla.conf", std::ios::binary | std::ios::trunc);
  settings << DemoSettings();
  // Closed before the test, because buffered text may reach the disk only now; a full disk would
  // otherwise go unnoticed. The one test also covers a failed open.
  settings.close();
  if (!settings) {
    std::fprintf(stderr, "quorla-make-bbs: cannot write %s/quorla.conf\n", dir.c_str());
    return 1;
  }
  const std::string node = std::to_string(options.Node);
  // Goes in front of SYSTEM= in the printed command, hence the space at its end. With --remote
  // --com 2 it sets QUORLA_COM2; for a local login it is empty.
  const std::string line =
      o.Remote ? "QUORLA_COM" + std::to_string(o.ComPort) + "=tcp-listen:127.0.0.1:2323,telnet,utf8=auto " : "";
  std::printf("Made a one-node BBS in %s: CONFIG.%s, SXDOOR.%s, DATA/SXDOOR.%s, ZUZEZEZU.CFG, the message area\n"
              "MSGS, the sysop sockets' directory %s and the settings file quorla.conf.\n"
              "Run node %s:\n\n    cd %s && %sSYSTEM=%s %s %s\n",
              dir.c_str(), node.c_str(), node.c_str(), node.c_str(), SocketDirectory, node.c_str(), dir.c_str(),
              line.c_str(), dir.c_str(), DoorProgram().c_str(), node.c_str());
  return 0;
}

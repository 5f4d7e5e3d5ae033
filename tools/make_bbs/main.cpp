// quorla-make-bbs DIR [options]: writes a one-node BBS tree for trying the
// door, and the sample settings file for running it from a drop file.
#include <sys/stat.h>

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

namespace {

constexpr int MostSeconds = 24 * 60 * 60;
constexpr int HighestBaud = 115200;

struct Options {
  launch::NodeCaller Bbs = DemoCaller();
  int ComPort = 1;
  bool Remote = false, NoStatusLine = false, Ascii = false, Force = false, Help = false, Version = false;
};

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
  if (o.Help) return std::fputs(UsageText().c_str(), stdout), 0;
  if (o.Version) return std::printf("quorla-make-bbs %s\n", QUORLA_VERSION), 0;
  if (operands.size() != 1) return UsageError(operands.empty() ? "give DIR" : "unexpected argument '" + operands[1] + "'");
  launch::NodeCaller options = o.Bbs;
  options.ComPort = static_cast<uint8_t>(o.ComPort);
  options.LocalLogin = !o.Remote;
  options.StatusLine = !o.NoStatusLine;
  options.Ansi = !o.Ascii;
  const bool force = o.Force;
  const std::string dir = operands[0];
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  if (made) {
    std::fprintf(stderr, "quorla-make-bbs: cannot make %s: %s\n", dir.c_str(), made.message().c_str());
    return 1;
  }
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
  std::ofstream settings(dir + "/quorla.conf", std::ios::binary | std::ios::trunc);
  settings << launch::SampleSettings;
  settings.close();
  if (!settings) {
    std::fprintf(stderr, "quorla-make-bbs: cannot write %s/quorla.conf\n", dir.c_str());
    return 1;
  }
  return 0;
}

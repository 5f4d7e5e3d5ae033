// quorla-make-bbs DIR [options]: writes a one-node BBS tree for trying the
// door, and the sample settings file for running it from a drop file.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "launch/sample_settings.h"
#include "launch/demo_bbs.h"

static const char UsageText[] =
    "usage: quorla-make-bbs DIR [--node N] [--user NAME] [--time-limit SECONDS] [--remote]\n"
    "                       [--no-status-line] [--capture] [--ascii] [--baud N] [--com N] [--force]\n"
    "\n"
    "Writes a one-node BBS tree into DIR (made when missing): CONFIG.<n>, SXDOOR.<n>,\n"
    "DATA/SXDOOR.<n>, ZUZEZEZU.CFG, an empty message area MSGS, and the sample\n"
    "settings file quorla.conf. An existing ZUZEZEZU.CFG or quorla.conf is kept\n"
    "unless --force is given.\n"
    "\n"
    "  --remote          the caller is remote on the node's COM port (default: a local login)\n"
    "  --com N           the node's COM port (default 1)\n";

static void Usage() {
  std::fputs(UsageText, stderr);
  std::exit(2);
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) return std::fputs(UsageText, stdout), 0;
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("quorla-make-bbs %s\n", QUORLA_VERSION), 0;
  if (argc < 2 || argv[1][0] == '-') Usage();
  launch::NodeCaller options = DemoCaller();
  bool force = false;
  for (int i = 2; i < argc; ++i) {
    std::string flag = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (flag == "--node") options.Node = std::atoi(value().c_str());
    else if (flag == "--user") options.UserName = value();
    else if (flag == "--time-limit") options.TimeLimit = std::atoi(value().c_str());
    else if (flag == "--remote") options.LocalLogin = false;
    else if (flag == "--no-status-line") options.StatusLine = false;
    else if (flag == "--capture") options.Capture = true;
    else if (flag == "--ascii") options.Ansi = false;
    else if (flag == "--baud") options.BaudRate = std::atoi(value().c_str());
    else if (flag == "--com") options.ComPort = static_cast<uint8_t>(std::atoi(value().c_str()));
    else if (flag == "--force") force = true;
    else Usage();
  }
  const std::string dir = argv[1];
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
  std::string error;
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

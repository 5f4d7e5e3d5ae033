// quorla-make-bbs DIR [options]: writes a one-node BBS tree for trying the door.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/demo_bbs.h"

static const char UsageText[] =
    "usage: quorla-make-bbs DIR [--node N] [--user NAME] [--time-limit SECONDS] [--remote]\n"
    "                       [--no-status-line] [--capture] [--ascii] [--baud N] [--com N]\n"
    "       quorla-make-bbs --help | --version\n";

// Exit status 2 marks a bad command line, so a script can tell it from a tree that could not be
// written, which ends with 1.
[[noreturn]] static void Usage() {
  std::fputs(UsageText, stderr);
  std::exit(2);
}

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  // Both words are recognised only as the first argument; later on the line they match no flag and
  // end in the usage text.
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("quorla-make-bbs %s\n", QUORLA_VERSION);
    return 0;
  }
  DemoBbsOptions options;
  for (int i = 2; i < argc; ++i) {
    std::string flag = argv[i];
    // Captures `i` by reference, so taking a value also moves the loop past it: with `--node 3` at
    // 2 and 3, `i` becomes 3 here and the loop goes on at 4. A flag at the end of the line with no
    // value exits through Usage.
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
    else Usage();
  }
  std::string error;
  if (!WriteDemoBbs(argv[1], options, error)) {
    std::fprintf(stderr, "quorla-make-bbs: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

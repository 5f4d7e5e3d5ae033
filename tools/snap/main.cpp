// quorla-snap: a PNG picture of a door screen, from the sysop socket or from
// ANSI bytes (a capture file, or what a caller received).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/settings_path.h"
#include "host/sysop_socket.h"

#include "tools/snap/ansi_png.h"
#include "tools/snap/screen_cells.h"
#include "tools/sysop_client/sysop_client.h"

namespace {

// Turns one source into one picture: main reads the options, gets ANSI bytes either from a sysop
// socket (parsed into cells, then written out by CellsToAnsi) or from a file or standard input,
// and passes them to AnsiToPng and then WriteAll. Both sources meet in the same byte string, so
// only the width differs between them. Errors don't travel back up: UsageError and Fail end the
// process, so code after a check can rely on it having passed.
constexpr int MaxColumns = 1000;

// Node 0 means not given, which works because the option accepts only 1 to 255; for the strings,
// empty means not given.
struct Options {
  std::string Socket, Ansi, Out, Config;  // Config empty: host::DefaultSettingsPath()
  int Node = 0, Columns = 80;
  bool Help = false, Version = false;
};

// The rows hold addresses of o's fields, so o has to outlive the table.
std::vector<host::Setting> OptionTable(Options& o) {
  return {
      {"--node", "N",
       "the screen node N's door shows now, through its socket in the settings "
       "file's sysop_socket_directory",
       host::Number(&o.Node, 1, 255)},
      {"--config", "FILE", "with --node: the settings file (default ./quorla.conf, else the installed one)",
        host::Text(&o.Config)},
      {"--socket", "PATH", "the screen the door shows now, read through its sysop socket", host::Text(&o.Socket)},
      {"--ansi", "FILE",
       "CP437 text with ANSI codes (a capture file, what a caller received); - "
       "reads standard input",
       host::Text(&o.Ansi)},
      {"-o", "OUT.png", "where the picture goes; - writes standard output", host::Text(&o.Out)},
      {"--columns", "N", "where ANSI text wraps (default 80); a socket screen keeps its own width",
       host::Number(&o.Columns, 1, MaxColumns)},
      {"--help", "", "this text", host::Switch(&o.Help)},
      {"-h", "", "the same", host::Switch(&o.Help)},
      {"--version", "", "the version", host::Switch(&o.Version)},
  };
}

std::string UsageText() {
  Options unused;
  return "usage: quorla-snap (--node N [--config FILE] | --socket PATH | --ansi FILE) -o OUT.png [--columns N]\n" +
         host::OptionsHelp(OptionTable(unused)) +
         "The picture has 8x16 pixels per cell in the 16 PC colours; blinking text is\n"
         "drawn steady.\n";
}

// Exit status 2 marks a wrong command line; Fail's status 1 marks work that went wrong, so scripts
// can tell them apart.
[[noreturn]] void UsageError(const std::string& reason) {
  std::fputs(host::UsageRefusal("quorla-snap", reason).c_str(), stderr);
  std::exit(2);
}

[[noreturn]] void Fail(const std::string& reason) {
  std::fprintf(stderr, "quorla-snap: %s\n", reason.c_str());
  std::exit(1);
}

std::string ReadAll(const std::string& name) {
  std::FILE* file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (!file) Fail(name + ": " + std::strerror(errno));
  std::string data;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, count);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  // errno is kept before fclose can change it.
  const bool failed = std::ferror(file);
  const int reason = errno;
  if (file != stdin) std::fclose(file);
  if (failed) Fail(name + ": " + std::strerror(reason));
  return data;
}

void WriteAll(const std::string& name, const std::string& data) {
  std::FILE* file = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
  if (!file) Fail(name + ": " + std::strerror(errno));
  // fwrite may only fill the buffer, so without the flush a full disk could go unnoticed here,
  // above all on stdout, which is not closed below.
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size() && std::fflush(file) == 0;
  const int reason = errno;
  if ((file != stdout && std::fclose(file) != 0) || !written) Fail(name + ": " + std::strerror(reason));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> operands;
  std::string error;
  if (!host::ReadOptions(OptionTable(options), argc, argv, operands, error)) UsageError(error);
  if (options.Config.empty()) options.Config = host::DefaultSettingsPath();
  // Help and version are answered before the checks below, so they work without a source or -o.
  if (options.Help) return std::fputs(UsageText().c_str(), stdout), 0;
  if (options.Version) return std::printf("quorla-snap %s\n", QUORLA_VERSION), 0;
  if (!operands.empty()) UsageError("unexpected argument '" + operands[0] + "'");
  // Each source given adds 1: --node 3 with --ansi x makes 1 + 0 + 1 = 2 and is refused, as is 0
  // when none is given.
  if ((options.Node > 0) + !options.Socket.empty() + !options.Ansi.empty() != 1)
    UsageError("give one of --node, --socket and --ansi");
  if (options.Out.empty()) UsageError("give -o OUT.png");
  // A node is turned into its socket path, and the rest treats it like --socket. This has to
  // follow the count above, which would otherwise see two sources.
  if (options.Node > 0) {
    std::string directory;
    if (!sysop_client::SocketDirectory(options.Config, directory, error)) Fail(error);
    options.Socket = host::SysopSocketPath(directory, options.Node);
  }
  const std::string& socketPath = options.Socket;
  const std::string& ansiName = options.Ansi;
  const std::string& outName = options.Out;
  int columns = options.Columns;
  std::string ansi;
  if (!socketPath.empty()) {
    std::string answer;
    host::ScreenCells screen;
    if (!sysop_client::AskSysopSocket(socketPath, "screen", answer, error) || !host::ReadScreenLine(answer, screen, error))
      Fail(error);
    ansi = snap::CellsToAnsi(screen);
    // The screen's own width replaces --columns: an 80-column row wrapped at 40 would run on into
    // the row below, which the next cursor move then overwrites.
    columns = screen.Columns;
  } else {
    ansi = ReadAll(ansiName);
  }
  std::string png;
  // Drawing comes before the output is opened, since "wb" empties an existing file: a failed
  // drawing leaves the old picture alone.
  if (!snap::AnsiToPng(ansi, columns, png, error)) Fail((socketPath.empty() ? ansiName : socketPath) + ": " + error);
  WriteAll(outName, png);
  return 0;
}

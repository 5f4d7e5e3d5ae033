// quorla-snap: a PNG picture of a door screen, from the sysop socket or from
// ANSI bytes (a capture file, or what a caller received).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/snap/ansi_png.h"
#include "tools/snap/screen_cells.h"
#include "tools/sysop_client/sysop_client.h"

namespace {

constexpr int MaxColumns = 1000;

const char UsageText[] =
    "usage: quorla-snap (--socket PATH | --ansi FILE) -o OUT.png [--columns N]\n"
    "  --socket PATH  the screen the door shows now, read through its sysop socket\n"
    "  --ansi FILE    CP437 text with ANSI codes (a capture file, what a caller\n"
    "                 received); - reads standard input\n"
    "  -o OUT.png     where the picture goes; - writes standard output\n"
    "  --columns N    where ANSI text wraps (default 80); a socket screen keeps\n"
    "                 its own width\n"
    "The picture has 8x16 pixels per cell in the 16 PC colours; blinking text is\n"
    "drawn steady.\n";

[[noreturn]] void UsageError(const std::string& reason) {
  std::fprintf(stderr, "quorla-snap: %s\n%s", reason.c_str(), UsageText);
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
  const bool failed = std::ferror(file);
  const int reason = errno;
  if (file != stdin) std::fclose(file);
  if (failed) Fail(name + ": " + std::strerror(reason));
  return data;
}

void WriteAll(const std::string& name, const std::string& data) {
  std::FILE* file = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
  if (!file) Fail(name + ": " + std::strerror(errno));
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size() && std::fflush(file) == 0;
  const int reason = errno;
  if ((file != stdout && std::fclose(file) != 0) || !written) Fail(name + ": " + std::strerror(reason));
}

int ReadColumns(const std::string& text) {
  char* end;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > MaxColumns)
    UsageError("--columns takes a number from 1 to " + std::to_string(MaxColumns) + ", not '" + text + "'");
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath, ansiName, outName;
  int columns = 80;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--help" || flag == "-h") {
      std::fputs(UsageText, stdout);
      return 0;
    }
    if (flag == "--version") {
      std::printf("quorla-snap %s\n", QUORLA_VERSION);
      return 0;
    }
    if (flag == "--socket") socketPath = value();
    else if (flag == "--ansi") ansiName = value();
    else if (flag == "-o") outName = value();
    else if (flag == "--columns") columns = ReadColumns(value());
    else UsageError("unknown option '" + flag + "'");
  }
  if (socketPath.empty() == ansiName.empty()) UsageError("give one of --socket and --ansi");
  if (outName.empty()) UsageError("give -o OUT.png");

  std::string ansi, error;
  if (!socketPath.empty()) {
    std::string answer;
    host::ScreenCells screen;
    if (!sysop_client::AskSysopSocket(socketPath, "screen", answer, error) || !host::ReadScreenLine(answer, screen, error))
      Fail(error);
    ansi = snap::CellsToAnsi(screen);
    columns = screen.Columns;
  } else {
    ansi = ReadAll(ansiName);
  }
  std::string png;
  if (!snap::AnsiToPng(ansi, columns, png, error)) Fail((socketPath.empty() ? ansiName : socketPath) + ": " + error);
  WriteAll(outName, png);
  return 0;
}

// The door's settings read from the host environment.
#include "host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>

#include "host/line_value.h"
#include "host/number.h"

namespace host {
namespace {

struct AdapterName {
  std::string_view Name;
  pc::VideoAdapter Adapter;
};
constexpr AdapterName Adapters[] = {
    {"vga", pc::VideoAdapter::Vga}, {"mcga", pc::VideoAdapter::Mcga},
    {"ega", pc::VideoAdapter::Ega}, {"ega-mono", pc::VideoAdapter::EgaMono},
    {"cga", pc::VideoAdapter::Cga}, {"mda", pc::VideoAdapter::Mda},
};

constexpr unsigned long MaxHeapKb = 1024 * 1024;
// Bounds that keep the emulated clock's arithmetic well inside 64 bits (a
// day in 86 ms at the top, a tick in 55 s at the bottom).
constexpr double MinClockScale = 0.001;
constexpr double MaxClockScale = 1000000;
constexpr size_t MaxSocketPath = 107;  // sun_path less its terminating zero

// "HH:MM:SS", two digits each.
bool ParseTimeOfDay(const std::string& text, int& seconds) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  int part[3];
  for (int i = 0; i < 3; ++i) {
    const char high = text[i * 3], low = text[i * 3 + 1];
    if (!std::isdigit(static_cast<unsigned char>(high)) || !std::isdigit(static_cast<unsigned char>(low))) return false;
    part[i] = (high - '0') * 10 + (low - '0');
  }
  if (part[0] > 23 || part[1] > 59 || part[2] > 59) return false;
  seconds = part[0] * 3600 + part[1] * 60 + part[2];
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool StdioIsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

Settings ReadSettings(const std::vector<std::string>& environment, bool stdioIsTerminal,
                      std::vector<std::string>& errors) {
  Settings settings;
  settings.Environment = environment;
  std::map<std::string, std::string> values;
  for (const std::string& entry : environment) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos || equals + 1 == entry.size()) continue;
    values.emplace(entry.substr(0, equals), entry.substr(equals + 1));
  }
  auto fail = [&](const std::string& name, const std::string& reason) {
    errors.push_back(name + "=" + values[name] + ": " + reason);
  };

  std::string stdioLine;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "QUORLA_COM" + std::to_string(i + 1);
    auto it = values.find(name);
    if (it == values.end()) continue;
    LineValue line;
    std::string reason;
    if (!ParseLineValue(it->second, i, line, reason)) {
      fail(name, reason);
      continue;
    }
    if (line.Kind == LineKind::Stdio && stdioLine.empty()) stdioLine = name;
    settings.Com[i] = line;
  }
  if (auto it = values.find("TERM"); it != values.end()) settings.Term = it->second;

  for (const auto& [name, value] : values) {
    if (name == "QUORLA_LOCAL") {
      if (value == "tty") {
        settings.Local = LocalFrontEnd::Tty;
        if (!stdioLine.empty()) {
          fail(name, "the terminal is the serial line of " + stdioLine);
        } else if (!stdioIsTerminal) {
          fail(name, "standard input and output are not a terminal");
        }
      } else if (value != "none") {
        fail(name, "must be tty or none");
      }
    } else if (name == "QUORLA_SYSOP_SOCKET") {
      if (value.size() > MaxSocketPath) fail(name, "the path is longer than a socket path can be");
      settings.SysopSocket = value;
    } else if (name == "QUORLA_CONSOLE_COPY") {
      if (value == "yes" || value == "no") {
        settings.ConsoleCopy = value == "yes";
      } else {
        fail(name, "must be yes or no");
      }
    } else if (name == "QUORLA_ORDER_HOOK") {
      settings.OrderHook = value;
    } else if (name == "QUORLA_CLOCK_SCALE") {
      if (!ParseDecimalNumber(value, MinClockScale, MaxClockScale, settings.ClockScale)) fail(name, "must be a number from 0.001 to 1000000");
    } else if (name == "QUORLA_CLOCK_START") {
      if (!ParseTimeOfDay(value, settings.StartSecondsOfDay)) fail(name, "must be a time of day HH:MM:SS");
    } else if (name == "QUORLA_HEAP_KB") {
      unsigned long kb;
      if (ParseWholeNumber(value, 0, MaxHeapKb, kb)) {
        settings.HeapKb = static_cast<int>(kb);
      } else {
        fail(name, "must be a whole number of kilobytes from 0 to " + std::to_string(MaxHeapKb));
      }
    } else if (name == "QUORLA_LOCK_WAIT_SECONDS" || name == "QUORLA_ORDERS_PER_CALL") {
      const bool seconds = name == "QUORLA_LOCK_WAIT_SECONDS";
      const unsigned long highest = seconds ? MaxLockWaitSeconds : MaxOrdersPerCall;
      unsigned long number;
      if (!ParseWholeNumber(value, 1, highest, number))
        fail(name, std::string("must be a whole number") + (seconds ? " of seconds" : "") + " from 1 to " +
                       std::to_string(highest));
    } else if (name == "QUORLA_VIDEO") {
      bool known = false;
      for (const AdapterName& adapter : Adapters) {
        if (adapter.Name == value) settings.Adapter = adapter.Adapter, known = true;
      }
      if (!known) fail(name, "must be vga, mcga, ega, ega-mono, cga or mda");
    } else if (name.starts_with("QUORLA_DRIVE_")) {
      const std::string letter = name.substr(13);
      if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') {
        fail(name, "the name must end in a drive letter A to Z");
      } else if (!IsDirectory(value)) {
        fail(name, "not a directory");
      } else {
        settings.DriveRoot[letter[0] - 'A'] = value;
      }
    }
  }
  if (!values.contains("QUORLA_LOCAL")) {
    settings.Local = stdioIsTerminal && stdioLine.empty() ? LocalFrontEnd::Tty : LocalFrontEnd::None;
  }
  return settings;
}

pc::MachineConfig MachineConfigFor(const Settings& settings, int argc, char** argv) {
  pc::MachineConfig config;
  config.ClockScale = settings.ClockScale;
  config.StartSecondsOfDay = settings.StartSecondsOfDay;
  config.HeapBytes = static_cast<size_t>(settings.HeapKb) * 1024;
  config.Adapter = settings.Adapter;
  for (int i = 1; i < argc; ++i) config.Arguments.emplace_back(argv[i]);
  config.Environment = settings.Environment;
  for (int i = 0; i < 26; ++i) config.DriveRoot[i] = settings.DriveRoot[i];
  return config;
}

}  // namespace host

// The door's settings read from the host environment.
#include "host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "host/line_value.h"
#include "host/number.h"

namespace host {
namespace {

constexpr size_t MaxSocketPath = 107;  // sun_path less its terminating zero

// "HH:MM:SS", two digits each.
bool ParseTimeOfDay(const std::string& text, int& seconds) {
  // The length and both colons are checked first, so the fixed indexes below stay inside the text.
  // "1:00:00" has seven characters and ends here.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  int part[3];
  for (int i = 0; i < 3; ++i) {
    const char high = text[i * 3], low = text[i * 3 + 1];
    // isdigit is undefined for a negative char, so each goes through unsigned char.
    if (!std::isdigit(static_cast<unsigned char>(high)) || !std::isdigit(static_cast<unsigned char>(low))) return false;
    part[i] = (high - '0') * 10 + (low - '0');
  }
  // `seconds` is written after the last check, so a refused text leaves the earlier value (-1,
  // host local time, by default). 23:59:58 gives 82800 + 3540 + 58 = 86398; 24:00:00 is refused.
  if (part[0] > 23 || part[1] > 59 || part[2] > 59) return false;
  seconds = part[0] * 3600 + part[1] * 60 + part[2];
  return true;
}

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// looked at does not.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Seconds since midnight, 0 to 86399. The lambda captures nothing, as it must to become the plain
// pointer in `Stores`; the target reaches it through `value`.
SettingValue TimeOfDay(int* seconds) {
  return {.Into = seconds, .Stores = [](const SettingValue& value, const std::string& text, const std::string&) {
            return std::string(ParseTimeOfDay(text, *static_cast<int*>(value.Into)) ? ""
                                                                                      : "must be a time of day HH:MM:SS");
          }};
}

// The text is stored as written and the base is ignored, so a relative path counts from the
// process's current directory. A refused one leaves the variable unchanged.
SettingValue Directory(std::string* path) {
  return {.Into = path, .Stores = [](const SettingValue& value, const std::string& text, const std::string&) {
            if (!IsDirectory(text)) return std::string("not a directory");
            return *static_cast<std::string*>(value.Into) = text, std::string();
          }};
}

constexpr const char* ComNames[8] = {"QUORLA_COM1", "QUORLA_COM2", "QUORLA_COM3", "QUORLA_COM4",
                                     "QUORLA_COM5", "QUORLA_COM6", "QUORLA_COM7", "QUORLA_COM8"};

// QUORLA_COM<n>: the line of COM<index + 1>; `stdioLine` is set to the first
// such variable naming standard input and output.
SettingValue ComLine(std::optional<LineValue>* com, int index, std::string* stdioLine) {
  // `Low` carries the line's index here, not a bound; `Ranged` stays false, so it is not marked as
  // a number's range.
  return {.Into = com,
          .Also = stdioLine,
          .Low = index,
          .Stores = [](const SettingValue& value, const std::string& text, const std::string&) {
            // Parsed into a local, so a malformed value leaves the optional as it was: none, the
            // same as unset.
            LineValue line;
            std::string reason;
            if (!ParseLineValue(text, static_cast<int>(value.Low), line, reason)) return reason;
            std::string& stdio = *static_cast<std::string*>(value.Also);
            // The rows run from COM1 up, so with stdio on COM2 and COM5 this keeps QUORLA_COM2.
            if (line.Kind == LineKind::Stdio && stdio.empty()) stdio = ComNames[value.Low];
            return *static_cast<std::optional<LineValue>*>(value.Into) = line, std::string();
          }};
}

constexpr WordMeaning<LocalFrontEnd> LocalWords[] = {{"tty", LocalFrontEnd::Tty}, {"none", LocalFrontEnd::None}};

// QUORLA_LOCAL, judged against the caller's lines read before it.
SettingValue LocalScreen(LocalFrontEnd* local, std::string* stdioLine, bool stdioIsTerminal) {
  SettingValue setting = Words(local, LocalWords);
  // StoreWord reads neither `Also` nor `Flag`, so they are free to carry what the checks below
  // need.
  setting.Also = stdioLine;
  setting.Flag = stdioIsTerminal;
  setting.Stores = [](const SettingValue& value, const std::string& text, const std::string& base) {
    // StoreWord has already written the value when a later check refuses it, so the variable alone
    // does not show a refusal; the returned reason does.
    if (std::string reason = StoreWord<LocalFrontEnd>(value, text, base); !reason.empty()) return reason;
    if (*static_cast<LocalFrontEnd*>(value.Into) != LocalFrontEnd::Tty) return std::string();
    const std::string& stdio = *static_cast<std::string*>(value.Also);
    // Tested before the terminal flag, so a terminal that COM2 uses is reported with that
    // variable's name.
    if (!stdio.empty()) return "the terminal is the serial line of " + stdio;
    if (!value.Flag) return std::string("standard input and output are not a terminal");
    return std::string();
  };
  return setting;
}

// QUORLA_SYSOP_SOCKET: kept even when too long, as the reason says why.
SettingValue SocketPath(std::string* path) {
  // Text supplies the target; its own store function is replaced. ReadSettings skips empty values,
  // so none arrives here from the environment.
  SettingValue setting = Text(path);
  setting.Stores = [](const SettingValue& value, const std::string& text, const std::string&) {
    *static_cast<std::string*>(value.Into) = text;
    // 107 characters pass, 108 are refused.
    return std::string(text.size() > MaxSocketPath ? "the path is longer than a socket path can be" : "");
  };
  return setting;
}

constexpr WordMeaning<pc::VideoAdapter> VideoWords[] = {
    {"vga", pc::VideoAdapter::Vga}, {"mcga", pc::VideoAdapter::Mcga},         {"ega", pc::VideoAdapter::Ega},
    {"ega-mono", pc::VideoAdapter::EgaMono}, {"cga", pc::VideoAdapter::Cga}, {"mda", pc::VideoAdapter::Mda}};

// The environment's rows, the caller's lines first. A row's bounds are the
// ones that keep the door sound: the clock's arithmetic well inside 64 bits
// (a day in 86 ms at the top, a tick in 55 s at the bottom), a socket path
// that fits sun_path.
std::vector<Setting> EnvironmentRows(Settings& s, std::string& stdioLine, bool stdioIsTerminal) {
  // The rows point into `s` and at `stdioLine`, so both must stay in place while the rows are
  // used.
  std::vector<Setting> rows;
  // Eight lines, four rows shared with the settings file, seven single ones and 26 drives: 45. The
  // sum saves regrowing the vector; a wrong one changes no result.
  rows.reserve(8 + 4 + 7 + 26);
  for (int i = 0; i < 8; ++i) rows.push_back({.Value = ComLine(&s.Com[i], i, &stdioLine), .Env = ComNames[i]});
  for (Setting& row : FileAndEnvironmentSettings(s)) rows.push_back(std::move(row));
  rows.push_back({.Value = Decimal(&s.ClockScale, 0.001, 1000000, "must be a number from 0.001 to 1000000"),
                  .Env = "QUORLA_CLOCK_SCALE"});
  rows.push_back({.Value = TimeOfDay(&s.StartSecondsOfDay), .Env = "QUORLA_CLOCK_START"});
  rows.push_back({.Value = Whole(&s.HeapKb, 0, 1024 * 1024, "a whole number of kilobytes"), .Env = "QUORLA_HEAP_KB"});
  rows.push_back({.Value = LocalScreen(&s.Local, &stdioLine, stdioIsTerminal), .Env = "QUORLA_LOCAL"});
  rows.push_back({.Value = SocketPath(&s.SysopSocket), .Env = "QUORLA_SYSOP_SOCKET"});
  rows.push_back({.Value = Text(&s.NodeStatus), .Env = "QUORLA_NODE_STATUS"});
  rows.push_back({.Value = Words(&s.Adapter, VideoWords), .Env = "QUORLA_VIDEO"});
  for (int i = 0; i < 26; ++i)
    rows.push_back({.Value = Directory(&s.DriveRoot[i]), .Env = "QUORLA_DRIVE_" + std::string(1, char('A' + i))});
  return rows;
}

}  // namespace

// A pipe or a file on either side makes this false.
bool StdioIsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

Settings ReadSettings(std::vector<std::string> environment, bool stdioIsTerminal, std::vector<std::string>& errors) {
  Settings settings;
  settings.Environment = std::move(environment);  // kept, not copied: the door's start makes no garbage of it
  // The variables this reads (TERM and QUORLA_'s), by name; the texts stay
  // in the settings' environment.
  std::map<std::string_view, std::string_view> values;
  // The map's views point into these strings, so the vector must not change while the map is in
  // use.
  for (const std::string_view entry : settings.Environment) {
    const size_t equals = entry.find('=');
    // An empty value is dropped before names are compared, so "X=" followed by "X=1" gives 1. The
    // split is at the first '=', so a value may contain more of them.
    if (equals == std::string::npos || equals + 1 == entry.size()) continue;
    const std::string_view name = entry.substr(0, equals);
    // emplace leaves an entry already there alone, which makes the first of a name count.
    if (name.starts_with("QUORLA_") || name == "TERM") values.emplace(name, entry.substr(equals + 1));
  }
  auto fail = [&](std::string_view name, std::string_view value, const std::string& reason) {
    errors.push_back(std::string(name) + "=" + std::string(value) + ": " + reason);
  };

  std::string stdioLine;
  const std::vector<Setting> rows = EnvironmentRows(settings, stdioLine, stdioIsTerminal);
  // The lines first, as QUORLA_LOCAL is judged against them; then by name.
  for (const Setting& row : rows) {
    // QUORLA_CONSOLE_COPY parts from this prefix at its N, so it waits for the second pass.
    if (!row.Env.starts_with("QUORLA_COM")) continue;
    if (auto it = values.find(row.Env); it != values.end()) {
      // The empty base leaves a relative path as it was given.
      if (const std::string reason = row.Value.Store(std::string(it->second), ""); !reason.empty())
        fail(row.Env, it->second, reason);
    }
  }
  if (auto it = values.find("TERM"); it != values.end()) settings.Term = it->second;
  // The map is sorted, so these errors come in name order, after those of the lines.
  for (const auto& [name, value] : values) {
    const Setting* row = FindSetting(rows, &Setting::Env, name);
    // The lines were stored in the first pass; taking them again would report a malformed one
    // twice.
    if (row && !name.starts_with("QUORLA_COM")) {
      if (const std::string reason = row->Value.Store(std::string(value), ""); !reason.empty())
        fail(name, value, reason);
    } else if (!row && name.starts_with("QUORLA_DRIVE_")) {
      fail(name, value, "the name must end in a drive letter A to Z");
    }
  }
  // An empty QUORLA_LOCAL is not in the map either, so it gets the default too. A line on stdio
  // takes the terminal away from the local screen.
  if (!values.contains("QUORLA_LOCAL")) {
    settings.Local = stdioIsTerminal && stdioLine.empty() ? LocalFrontEnd::Tty : LocalFrontEnd::None;
  }
  return settings;
}

// Copy `settings.Environment` beforehand if it is still needed: its contents are unspecified after
// the move. The other settings are copied and stay usable.
pc::MachineConfig MachineConfigFor(Settings& settings, int argc, char** argv) {
  pc::MachineConfig config;
  config.ClockScale = settings.ClockScale;
  config.StartSecondsOfDay = settings.StartSecondsOfDay;
  // The default of 400 gives 409600 bytes.
  config.HeapBytes = static_cast<size_t>(settings.HeapKb) * 1024;
  config.Adapter = settings.Adapter;
  for (int i = 1; i < argc; ++i) config.Arguments.emplace_back(argv[i]);
  config.Environment = std::move(settings.Environment);
  for (int i = 0; i < 26; ++i) config.DriveRoot[i] = settings.DriveRoot[i];
  return config;
}

}  // namespace host

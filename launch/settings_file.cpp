// The settings file's parser: one table of keys, each with its kind and limit.
#include "launch/settings_file.h"

#include <utility>

#include "host/settings.h"
#include "launch/cp437_text.h"
#include "launch/whole_file.h"

namespace launch {
namespace {

// Text in code page 437 of at most `limit` bytes; a macro's also unescaped.
host::SettingValue CodeText(std::string* text, size_t limit, bool macro = false);

// A table is a key's whole vocabulary, and a refusal lists its words in this order: "must be alias
// or real".
constexpr host::WordMeaning<bool> RealNameWords[] = {{"alias", false}, {"real", true}};
constexpr host::WordMeaning<host::LineCharset> Utf8Words[] = {
    {"yes", host::LineCharset::Utf8}, {"no", host::LineCharset::Cp437}, {"auto", host::LineCharset::Auto}};
constexpr host::WordMeaning<bool> SshNameWords[] = {{"user", false}, {"prompt", true}};
constexpr host::WordMeaning<SocketTelnet> SocketTelnetWords[] = {
    {"auto", SocketTelnet::Auto}, {"yes", SocketTelnet::Yes}, {"no", SocketTelnet::No}};

}  // namespace

// The rows hold pointers into `s`, so `s` must stay in place for as long as they are used.
std::vector<host::Setting> SettingsEnvironmentRows(SysopSettings& s) {
  std::vector<host::Setting> rows = host::FileAndEnvironmentSettings(s);
  rows.push_back({.Value = host::Path(&s.UnfiledDirectory), .Key = "unfiled_directory", .Env = "QUORLA_UNFILED_DIR"});
  return rows;
}

std::vector<host::Setting> SettingsFileRows(SysopSettings& s) {
  using host::Path;
  using host::Whole;
  using host::Words;
  using host::YesNo;
  // The `true` on the two required directories refuses an empty value; the other paths may be set
  // empty. Text limits count code page bytes, so a prompt of 100 passes and one of 101 does not.
  std::vector<host::Setting> rows = {
      {.Value = Path(&s.Area, true), .Key = "area"},
      {.Value = CodeText(&s.Prompt, 100), .Key = "prompt"},
      {.Value = Whole(&s.StatusForeground, 0, 15, "a colour number"), .Key = "status_foreground"},
      {.Value = Whole(&s.StatusBackground, 0, 7, "a colour number"), .Key = "status_background"},
      {.Value = Whole(&s.PagedForeground, 0, 15, "a colour number"), .Key = "paged_foreground"},
      {.Value = Words(&s.ShowRealName, RealNameWords), .Key = "name"},
      {.Value = Path(&s.NodeDirectory, true), .Key = "node_directory"},
      {.Value = Path(&s.CaptureDirectory), .Key = "capture_directory"},
      {.Value = YesNo(&s.WriteBackTime), .Key = "write_back_time"},
      {.Value = Words(&s.Utf8, Utf8Words), .Key = "utf8"},
      {.Value = Path(&s.Log), .Key = "log"},
      {.Value = Path(&s.SysopSocketDirectory), .Key = "sysop_socket_directory"},
      {.Value = Whole(&s.ServeMinutes, 1, 1440, "a number of minutes"), .Key = "serve_minutes"},
      {.Value = Path(&s.SshHostKey), .Key = "ssh_host_key"},
      {.Value = Path(&s.SshAuthorizedKeys), .Key = "ssh_authorized_keys"},
      {.Value = Words(&s.SshNamePrompt, SshNameWords), .Key = "ssh_name"},
      {.Value = Words(&s.InheritedSocketTelnet, SocketTelnetWords), .Key = "socket_telnet"},
  };
  // This only saves reallocations; a count that is too low does no harm.
  rows.reserve(rows.size() + 5 + ArtistCount * 2 + MacroCount);
  for (host::Setting& row : SettingsEnvironmentRows(s)) rows.push_back(std::move(row));
  // Keys count from 1 and the arrays from 0, so artist3 fills Artist[2].
  for (int k = 0; k < ArtistCount; ++k) {
    rows.push_back({.Value = CodeText(&s.Artist[k], 30), .Key = "artist" + std::to_string(k + 1)});
    rows.push_back(
        {.Value = CodeText(&s.ArtistDescription[k], 36), .Key = "artist" + std::to_string(k + 1) + "_description"});
  }
  // The first half of Macro belongs to the shifted keys and the second to the control keys: with
  // 20 macros, shift_f10 is Macro[9] and ctrl_f10 is Macro[19].
  for (int k = 0; k < MacroCount / 2; ++k) {
    rows.push_back({.Value = CodeText(&s.Macro[k], 65, true), .Key = "shift_f" + std::to_string(k + 1)});
    rows.push_back(
        {.Value = CodeText(&s.Macro[k + MacroCount / 2], 65, true), .Key = "ctrl_f" + std::to_string(k + 1)});
  }
  return rows;
}

namespace {

// The result is a view into the caller's text and lives no longer than it. A carriage return is
// dropped at the end only, which is what lets files with CRLF line ends through.
std::string_view Trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return text.substr(begin, end - begin);
}

// A bare file name lies in ".". A file directly under the root needs its own case, because cutting
// at slash 0 would leave an empty string.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "\r", "\n" and "\\" in a macro; false for any other backslash.
bool Unescaped(const std::string& text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the text has none and is
    // refused. In "C:\DOS" the D is no known escape, so the macro is refused too.
    if (++i == text.size()) return false;
    if (text[i] == 'r') out += '\r';
    else if (text[i] == 'n') out += '\n';
    else if (text[i] == '\\') out += '\\';
    else return false;
  }
  return true;
}

// The lambdas capture nothing: the target, the limit and the macro flag travel in the value
// itself, as Into, High and Flag. Stores answers a reason, or an empty string once the text is
// stored.
host::SettingValue CodeText(std::string* text, size_t limit, bool macro) {
  return {.Into = text,
          .High = static_cast<long>(limit),
          .Flag = macro,
          .Stores =
              [](const host::SettingValue& setting, const std::string& value, const std::string&) {
                // Converting comes before measuring, so the limit counts characters as the door
                // holds them: "Å" is two bytes in UTF-8 but one here.
                std::string code = Cp437Text(value);
                if (setting.Flag) {
                  std::string unescaped;
                  if (!Unescaped(code, unescaped)) return std::string("a backslash must start \\r, \\n or \\\\");
                  code = unescaped;
                }
                // A macro is measured after unescaping, so "\r" counts as one character. A text
                // that is refused leaves the target as it was.
                if (code.size() > static_cast<size_t>(setting.High))
                  return "longer than " + std::to_string(setting.High) + " characters";
                // The comma stores the text first and then yields the empty string that means
                // success.
                return *static_cast<std::string*>(setting.Into) = code, std::string();
              },
          .Texts = [](const host::SettingValue& setting) { return *static_cast<const std::string*>(setting.Into); }};
}

}  // namespace

SysopSettings ParseSettingsFile(const std::string& path, std::string_view text, std::vector<std::string>& errors) {
  SysopSettings settings;
  const std::string base = DirectoryOf(path);
  // These defaults go in before any line is read, so a line can replace them. The root is a case
  // of its own to avoid "//MSGS".
  settings.Area = base == "/" ? "/MSGS" : base + "/MSGS";
  settings.NodeDirectory = base == "/" ? "/nodes" : base + "/nodes";
  const std::vector<host::Setting> rows = SettingsFileRows(settings);
  // From here on `rows` must not grow or be reordered: `seen` goes by position, and FindSetting
  // hands out pointers into it.
  std::vector<bool> seen(rows.size());  // by row
  size_t number = 0;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    // A last line without a newline ends at the text's end; `begin` then passes the size and the
    // loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(begin, end - begin);
    begin = end + 1;
    ++number;
    const size_t first = raw.find_first_not_of(" \t");
    // "#" counts only as the first character after blanks. Later in a line it is part of the key
    // or value.
    if (first == std::string_view::npos || raw[first] == '#') continue;  // blank or a comment
    const std::string_view line = Trimmed(raw);
    // The blank line of a CRLF file is a lone carriage return, which gets past the test above and
    // is empty only once trimmed.
    if (line.empty()) continue;
    auto where = [&] { return path + ":" + std::to_string(number) + ": "; };
    // The first "=" splits the line, so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      errors.push_back(where() + "\"" + std::string(line) + "\" is not a key = value line");
      continue;
    }
    const std::string_view key = Trimmed(line.substr(0, equals));
    const host::Setting* row = host::FindSetting(rows, &host::Setting::Key, key);
    if (!row) {
      errors.push_back(where() + std::string(key) + ": unknown key");
      continue;
    }
    // The pointer's distance from the first row is the row's index. On a repeat the earlier value
    // stays.
    if (seen[static_cast<size_t>(row - rows.data())]) {
      errors.push_back(where() + std::string(key) + ": given twice");
      continue;
    }
    // Marked before the value is judged, so a key whose first value was bad is still "given twice"
    // the second time.
    seen[static_cast<size_t>(row - rows.data())] = true;
    const std::string value(Trimmed(line.substr(equals + 1)));
    // A bad value adds its error and parsing goes on, so one run names the faults of the whole
    // file.
    if (const std::string reason = row->Value.Store(value, base); !reason.empty())
      errors.push_back(where() + std::string(key) + ": " + reason);
  }
  // This waits until the end because node_directory may stand on any line: with run/nodes in
  // /srv/door the key is /srv/door/run/nodes/ssh_host_key.
  if (settings.SshHostKey.empty()) settings.SshHostKey = settings.NodeDirectory + "/ssh_host_key";
  return settings;
}

SysopSettings ReadSettingsFile(const std::string& path, std::vector<std::string>& errors) {
  std::string text, error;
  // The limit is 1 << 20, or 1048576 bytes.
  if (!ReadWholeFile(path, 1 << 20, text, error)) {
    errors.push_back(error);
    // Parsing an empty text still gives the caller complete defaults, with paths beside the file.
    // Only `errors` tells them from the settings of a file that was read.
    return ParseSettingsFile(path, "", errors);
  }
  return ParseSettingsFile(path, text, errors);
}

}  // namespace launch

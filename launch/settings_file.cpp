// The settings file's parser: one table of keys, each with its kind and limit.
#include "launch/settings_file.h"

#include <map>
#include <set>

#include "host/settings.h"
#include "launch/cp437_text.h"
#include "launch/whole_file.h"

namespace launch {
namespace {

enum class KeyKind { Text, Macro, Path, RequiredPath, Flag, Colour, NameShown, Minutes, Seconds, Count, Charset, SshName, Telnet };

struct KeyField {
  KeyKind Kind;
  size_t Limit = 0;             // Text and Macro: most bytes; Colour, Minutes, Seconds, Count: highest value
  std::string* Text = nullptr;  // Text, Macro, Path
  bool* Flag = nullptr;         // Flag, NameShown
  uint8_t* Colour = nullptr;
  int* Number = nullptr;        // Minutes, Seconds, Count
  host::LineCharset* Charset = nullptr;
  SocketTelnet* Telnet = nullptr;
};

std::map<std::string, KeyField> KeysOf(SysopSettings& s) {
  std::map<std::string, KeyField> keys = {
      {"area", {KeyKind::RequiredPath, 0, &s.Area}},
      {"prompt", {KeyKind::Text, 100, &s.Prompt}},
      {"status_foreground", {KeyKind::Colour, 15, nullptr, nullptr, &s.StatusForeground}},
      {"status_background", {KeyKind::Colour, 7, nullptr, nullptr, &s.StatusBackground}},
      {"paged_foreground", {KeyKind::Colour, 15, nullptr, nullptr, &s.PagedForeground}},
      {"name", {KeyKind::NameShown, 0, nullptr, &s.ShowRealName}},
      {"node_directory", {KeyKind::RequiredPath, 0, &s.NodeDirectory}},
      {"unfiled_directory", {KeyKind::Path, 0, &s.UnfiledDirectory}},
      {"capture_directory", {KeyKind::Path, 0, &s.CaptureDirectory}},
      {"write_back_time", {KeyKind::Flag, 0, nullptr, &s.WriteBackTime}},
      {"utf8", {KeyKind::Charset, 0, nullptr, nullptr, nullptr, nullptr, &s.Utf8}},
      {"order_hook", {KeyKind::Path, 0, &s.OrderHook}},
      {"console_copy", {KeyKind::Flag, 0, nullptr, &s.ConsoleCopy}},
      {"log", {KeyKind::Path, 0, &s.Log}},
      {"sysop_socket_directory", {KeyKind::Path, 0, &s.SysopSocketDirectory}},
      {"serve_minutes", {KeyKind::Minutes, 1440, nullptr, nullptr, nullptr, &s.ServeMinutes}},
      {"lock_wait_seconds", {KeyKind::Seconds, host::MaxLockWaitSeconds, nullptr, nullptr, nullptr, &s.LockWaitSeconds}},
      {"orders_per_call", {KeyKind::Count, host::MaxOrdersPerCall, nullptr, nullptr, nullptr, &s.OrdersPerCall}},
      {"ssh_host_key", {KeyKind::Path, 0, &s.SshHostKey}},
      {"ssh_authorized_keys", {KeyKind::Path, 0, &s.SshAuthorizedKeys}},
      {"ssh_name", {KeyKind::SshName, 0, nullptr, &s.SshNamePrompt}},
      {"socket_telnet", {KeyKind::Telnet, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &s.InheritedSocketTelnet}},
  };
  for (int k = 0; k < ArtistCount; ++k) {
    keys["artist" + std::to_string(k + 1)] = {KeyKind::Text, 30, &s.Artist[k]};
    keys["artist" + std::to_string(k + 1) + "_description"] = {KeyKind::Text, 36, &s.ArtistDescription[k]};
  }
  for (int k = 0; k < MacroCount / 2; ++k) {
    keys["shift_f" + std::to_string(k + 1)] = {KeyKind::Macro, 65, &s.Macro[k]};
    keys["ctrl_f" + std::to_string(k + 1)] = {KeyKind::Macro, 65, &s.Macro[k + MacroCount / 2]};
  }
  return keys;
}

std::string Trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Resolved(const std::string& base, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return base == "/" ? "/" + path : base + "/" + path;
}

// "\r", "\n" and "\\" in a macro; false for any other backslash.
bool Unescaped(const std::string& text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    if (text[i] == 'r') out += '\r';
    else if (text[i] == 'n') out += '\n';
    else if (text[i] == '\\') out += '\\';
    else return false;
  }
  return true;
}

// A decimal number from lowest to highest, digits only.
bool NumberWithin(const std::string& value, int lowest, int highest, int& number) {
  if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  const int read = std::stoi(value);
  if (read < lowest || read > highest) return false;
  number = read;
  return true;
}

// Stores the value; answers the reason when it is not one the key takes.
std::string Apply(const KeyField& field, const std::string& base, const std::string& value) {
  switch (field.Kind) {
    case KeyKind::Text:
    case KeyKind::Macro: {
      std::string text = Cp437Text(value);
      if (field.Kind == KeyKind::Macro) {
        std::string unescaped;
        if (!Unescaped(text, unescaped)) return "a backslash must start \\r, \\n or \\\\";
        text = unescaped;
      }
      if (text.size() > field.Limit) return "longer than " + std::to_string(field.Limit) + " characters";
      *field.Text = text;
      return "";
    }
    case KeyKind::RequiredPath:
      if (value.empty()) return "needs a directory";
      [[fallthrough]];
    case KeyKind::Path:
      *field.Text = Resolved(base, value);
      return "";
    case KeyKind::Flag:
      if (value != "yes" && value != "no") return "must be yes or no";
      *field.Flag = value == "yes";
      return "";
    case KeyKind::NameShown:
      if (value != "alias" && value != "real") return "must be alias or real";
      *field.Flag = value == "real";
      return "";
    case KeyKind::Colour: {
      int colour;
      if (!NumberWithin(value, 0, static_cast<int>(field.Limit), colour))
        return "must be a colour number from 0 to " + std::to_string(field.Limit);
      *field.Colour = static_cast<uint8_t>(colour);
      return "";
    }
    case KeyKind::Telnet:
      if (value == "auto") *field.Telnet = SocketTelnet::Auto;
      else if (value == "yes") *field.Telnet = SocketTelnet::Yes;
      else if (value == "no") *field.Telnet = SocketTelnet::No;
      else return "must be auto, yes or no";
      return "";
    case KeyKind::SshName:
      if (value != "user" && value != "prompt") return "must be user or prompt";
      *field.Flag = value == "prompt";
      return "";
    case KeyKind::Charset:
      if (value != "yes" && value != "no" && value != "auto") return "must be yes, no or auto";
      *field.Charset = value == "yes"  ? host::LineCharset::Utf8
                       : value == "no" ? host::LineCharset::Cp437
                                       : host::LineCharset::Auto;
      return "";
    case KeyKind::Minutes:
      if (!NumberWithin(value, 1, static_cast<int>(field.Limit), *field.Number))
        return "must be a number of minutes from 1 to " + std::to_string(field.Limit);
      return "";
    case KeyKind::Seconds:
      if (!NumberWithin(value, 1, static_cast<int>(field.Limit), *field.Number))
        return "must be a number of seconds from 1 to " + std::to_string(field.Limit);
      return "";
    case KeyKind::Count:
      if (!NumberWithin(value, 1, static_cast<int>(field.Limit), *field.Number))
        return "must be a number from 1 to " + std::to_string(field.Limit);
      return "";
  }
  return "";
}

}  // namespace

SysopSettings ParseSettingsFile(const std::string& path, std::string_view text, std::vector<std::string>& errors) {
  SysopSettings settings;
  const std::string base = DirectoryOf(path);
  settings.Area = Resolved(base, "MSGS");
  settings.NodeDirectory = Resolved(base, "nodes");
  const std::map<std::string, KeyField> keys = KeysOf(settings);
  std::set<std::string> seen;
  size_t number = 0;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trimmed(text.substr(begin, end - begin));
    begin = end + 1;
    ++number;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      errors.push_back(where + "\"" + line + "\" is not a key = value line");
      continue;
    }
    const std::string key = Trimmed(line.substr(0, equals));
    const auto field = keys.find(key);
    if (field == keys.end()) {
      errors.push_back(where + key + ": unknown key");
      continue;
    }
    if (!seen.insert(key).second) {
      errors.push_back(where + key + ": given twice");
      continue;
    }
    const std::string value = Trimmed(line.substr(equals + 1));
    if (const std::string reason = Apply(field->second, base, value); !reason.empty())
      errors.push_back(where + key + ": " + reason);
  }
  if (settings.SshHostKey.empty()) settings.SshHostKey = settings.NodeDirectory + "/ssh_host_key";
  return settings;
}

SysopSettings ReadSettingsFile(const std::string& path, std::vector<std::string>& errors) {
  std::string text, error;
  if (!ReadWholeFile(path, 1 << 20, text, error)) {
    errors.push_back(error);
    return ParseSettingsFile(path, "", errors);
  }
  return ParseSettingsFile(path, text, errors);
}

}  // namespace launch

// Reading a command line against a program's table of options.
#include "host/options.h"

#include <algorithm>
#include <cctype>

namespace host {

bool ReadNumber(std::string_view name, std::string_view text, long low, long high, int& number, std::string& error) {
  long value;
  if (ReadWhole(std::string(text), low, high, value)) {
    number = static_cast<int>(value);
    return true;
  }
  error = std::string(name) + " " + NumberRefusal(std::string(text), low, high);
  return false;
}

bool ReadOptions(const std::vector<Setting>& table, int argc, const char* const* argv,
                 std::vector<std::string>& operands, std::string& error) {
  bool optionsOver = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool negativeNumber = argument.size() > 1 && argument[0] == '-' && std::isdigit(static_cast<unsigned char>(argument[1]));
    if (optionsOver || argument == "-" || !argument.starts_with("-") || negativeNumber) {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsOver = true;
      continue;
    }
    const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    const std::string name = argument.substr(0, equals);
    const Setting* setting = FindSetting(table, &Setting::Flag, name);
    if (!setting) return error = "unknown option '" + name + "'", false;
    const SettingTakes takes = setting->Value.Takes;
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (takes == SettingTakes::Value) {
      // "--config --stdin": the option's value was left out.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) return error = name + " needs a value", false;
      value = argv[++i];
    } else if (takes == SettingTakes::MaybeValue && i + 1 < argc && argv[i + 1][0] != '-') {
      value = argv[++i];
    } else {
      setting->Value.Given();
      continue;
    }
    if (const std::string reason = setting->Value.Store(value, ""); !reason.empty())
      return error = name + " " + reason, false;
  }
  return true;
}

std::string OptionsHelp(const std::vector<Setting>& table) {
  constexpr size_t Width = 79;
  auto left = [](const Setting& setting) {
    std::string text = "  " + setting.Flag;
    if (setting.ValueName.empty()) return text;
    const bool optional = setting.Value.Takes == SettingTakes::MaybeValue;
    return text + (optional ? " [" : " ") + setting.ValueName + (optional ? "]" : "");
  };
  size_t indent = 0;
  for (const Setting& setting : table) indent = std::max(indent, left(setting).size() + 2);
  std::string help;
  for (const Setting& setting : table) {
    std::string text(setting.Help);
    if (const std::string range = setting.Value.Range(); !range.empty()) text += " (" + range + ")";
    std::string line = left(setting);
    // The help text in words, wrapped under itself.
    size_t start = 0;
    while (start < text.size()) {
      line.resize(std::max(line.size(), indent), ' ');
      const size_t room = Width > indent ? Width - indent : 20;
      size_t end = text.size() - start <= room ? text.size() : text.rfind(' ', start + room);
      if (end == std::string::npos || end <= start) end = std::min(text.size(), start + room);
      help += line + text.substr(start, end - start) + "\n";
      line.clear();
      start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    if (text.empty()) help += line + "\n";
  }
  return help;
}

std::string UsageRefusal(std::string_view program, std::string_view reason) {
  return std::string(program) + ": " + std::string(reason) + "\nTry '" + std::string(program) + " --help'.\n";
}

}  // namespace host

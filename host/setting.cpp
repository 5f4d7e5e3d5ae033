// The values a setting can take, each with what its text must be.
#include "host/setting.h"

#include "host/line_tcp.h"
#include "host/number.h"

namespace host {
namespace {

constexpr unsigned long MaxPort = 65535;

std::string Resolved(const std::string& base, const std::string& path) {
  if (base.empty() || path.empty() || path[0] == '/') return path;
  return base == "/" ? "/" + path : base + "/" + path;
}

// The command line's texts: a value that is not empty.
std::string NeedsValue(const std::string& text) { return text.empty() ? "needs a value" : ""; }

}  // namespace

const Setting* FindSetting(const std::vector<Setting>& rows, std::string Setting::*name, const std::string& text) {
  for (const Setting& row : rows) {
    if (!text.empty() && row.*name == text) return &row;
  }
  return nullptr;
}

std::string NumberRefusal(const std::string& text, long low, long high) {
  return "takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" + text + "'";
}

bool ReadWhole(const std::string& text, long low, long high, long& number) {
  unsigned long value;
  if (low < 0 || !ParseWholeNumber(text, static_cast<unsigned long>(low), static_cast<unsigned long>(high), value))
    return false;
  number = static_cast<long>(value);
  return true;
}

SettingValue Switch(bool* on) {
  SettingValue setting;
  setting.Takes = SettingTakes::Nothing;
  setting.Store = [](const std::string&, const std::string&) { return std::string("takes no value"); };
  setting.Given = [on] { *on = true; };
  return setting;
}

SettingValue Text(std::string* text) {
  SettingValue setting;
  setting.Store = [text](const std::string& value, const std::string&) {
    if (value.empty()) return NeedsValue(value);
    return *text = value, std::string();
  };
  setting.Text = [text] { return *text; };
  return setting;
}

SettingValue List(std::vector<std::string>* texts) {
  SettingValue setting;
  setting.Store = [texts](const std::string& value, const std::string&) {
    if (value.empty()) return NeedsValue(value);
    return texts->push_back(value), std::string();
  };
  return setting;
}

SettingValue Number(int* number, long low, long high) {
  SettingValue setting;
  setting.Store = [=](const std::string& value, const std::string&) {
    long read;
    if (!ReadWhole(value, low, high, read)) return NumberRefusal(value, low, high);
    return *number = static_cast<int>(read), std::string();
  };
  setting.Range = std::to_string(low) + " to " + std::to_string(high);
  return setting;
}

SettingValue HostPort(std::string* host, std::string* port) {
  SettingValue setting;
  setting.Store = [=](const std::string& value, const std::string&) {
    std::string hostPart, portPart;
    unsigned long number;
    if (!SplitHostPort(value, hostPart, portPart)) return "takes HOST:PORT, not '" + value + "'";
    if (!ParseWholeNumber(portPart, 0, MaxPort, number))
      return "takes a port number from 0 to 65535, not '" + portPart + "'";
    *host = hostPart;
    *port = std::to_string(number);
    return std::string();
  };
  return setting;
}

SettingValue MaybeText(bool* given, std::string* text) {
  SettingValue setting = Text(text);
  setting.Takes = SettingTakes::MaybeValue;
  setting.Given = [given] { *given = true; };
  return setting;
}

SettingValue Path(std::string* path, bool required) {
  SettingValue setting;
  setting.Store = [=](const std::string& value, const std::string& base) {
    if (required && value.empty()) return std::string("needs a directory");
    return *path = Resolved(base, value), std::string();
  };
  setting.Text = [path] { return *path; };
  return setting;
}

SettingValue Decimal(double* number, double low, double high, std::string reason) {
  SettingValue setting;
  setting.Store = [=](const std::string& value, const std::string&) {
    return ParseDecimalNumber(value, low, high, *number) ? std::string() : reason;
  };
  return setting;
}

}  // namespace host

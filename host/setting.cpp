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

const Setting* FindSetting(const std::vector<Setting>& rows, std::string Setting::*name, std::string_view text) {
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

std::string SettingValue::Range() const {
  return Ranged ? std::to_string(Low) + " to " + std::to_string(High) : std::string();
}

namespace {

std::string& TextIn(const SettingValue& value) { return *static_cast<std::string*>(value.Into); }
std::string TextOf(const SettingValue& value) { return TextIn(value); }

}  // namespace

SettingValue Switch(bool* on) {
  return {.Takes = SettingTakes::Nothing,
          .Into = on,
          .Stores = [](const SettingValue&, const std::string&, const std::string&) { return std::string("takes no value"); },
          .Gives = [](const SettingValue& value) { *static_cast<bool*>(value.Into) = true; }};
}

SettingValue Text(std::string* text) {
  return {.Into = text,
          .Stores =
              [](const SettingValue& value, const std::string& text, const std::string&) {
                if (text.empty()) return NeedsValue(text);
                return TextIn(value) = text, std::string();
              },
          .Texts = TextOf};
}

SettingValue List(std::vector<std::string>* texts) {
  return {.Into = texts, .Stores = [](const SettingValue& value, const std::string& text, const std::string&) {
            if (text.empty()) return NeedsValue(text);
            return static_cast<std::vector<std::string>*>(value.Into)->push_back(text), std::string();
          }};
}

SettingValue Number(int* number, long low, long high) {
  return {.Into = number,
          .Low = low,
          .High = high,
          .Ranged = true,
          .Stores = [](const SettingValue& value, const std::string& text, const std::string&) {
            long read;
            if (!ReadWhole(text, value.Low, value.High, read)) return NumberRefusal(text, value.Low, value.High);
            return *static_cast<int*>(value.Into) = static_cast<int>(read), std::string();
          }};
}

SettingValue HostPort(std::string* host, std::string* port) {
  return {.Into = host, .Also = port, .Stores = [](const SettingValue& value, const std::string& text, const std::string&) {
            std::string hostPart, portPart;
            unsigned long number;
            if (!SplitHostPort(text, hostPart, portPart)) return "takes HOST:PORT, not '" + text + "'";
            if (!ParseWholeNumber(portPart, 0, MaxPort, number))
              return "takes a port number from 0 to 65535, not '" + portPart + "'";
            TextIn(value) = hostPart;
            *static_cast<std::string*>(value.Also) = std::to_string(number);
            return std::string();
          }};
}

SettingValue MaybeText(bool* given, std::string* text) {
  SettingValue setting = Text(text);
  setting.Takes = SettingTakes::MaybeValue;
  setting.Also = given;
  setting.Gives = [](const SettingValue& value) { *static_cast<bool*>(value.Also) = true; };
  return setting;
}

SettingValue Path(std::string* path, bool required) {
  return {.Into = path,
          .Flag = required,
          .Stores =
              [](const SettingValue& value, const std::string& text, const std::string& base) {
                if (value.Flag && text.empty()) return std::string("needs a directory");
                return TextIn(value) = Resolved(base, text), std::string();
              },
          .Texts = TextOf};
}

SettingValue Decimal(double* number, double low, double high, const char* reason) {
  return {.Into = number,
          .LowDecimal = low,
          .HighDecimal = high,
          .Words = reason,
          .Stores = [](const SettingValue& value, const std::string& text, const std::string&) {
            return ParseDecimalNumber(text, value.LowDecimal, value.HighDecimal, *static_cast<double*>(value.Into))
                       ? std::string()
                       : std::string(value.Words);
          }};
}

}  // namespace host

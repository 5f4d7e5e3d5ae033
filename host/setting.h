// One setting, named once: its settings-file key, its environment variable
// and its command-line option, each where it has one, with the type and the
// bounds of its value. The three readers (host/options for command lines,
// host/settings for the environment, launch/settings_file for the settings
// file) all take these rows. A value is made only by the makers below, each
// from a pointer to the variable it fills, so a row whose variable is of
// another type does not compile.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {

// What follows the option's name on a command line.
enum class SettingTakes : unsigned char { Nothing, Value, MaybeValue };

struct SettingValue {
  SettingTakes Takes = SettingTakes::Value;
  // Stores the value `text` names; "" when stored, else why not, as the
  // reader puts it after the setting's name ("must be yes or no"). A
  // relative path counts from `base` when that is not empty.
  std::function<std::string(const std::string& text, const std::string& base)> Store = {};
  std::function<void()> Given = {};        // the option without a value (Nothing, MaybeValue)
  std::function<std::string()> Text = {};  // the value as its setting's text, to hand it on (texts, words, numbers)
  std::string Range = "";                  // a number's, for the help: "1 to 255"
};

struct Setting {
  std::string Flag = "";       // the command line's: "--node", "-o"; "" for none
  std::string ValueName = "";  // the option's value in the help: "N", "FILE"
  std::string Help = "";
  SettingValue Value = {};
  std::string Key = "";  // the settings file's; "" for none
  std::string Env = "";  // the environment variable; "" for none
};

// The row of `rows` whose column `name` (&Setting::Key, ::Env or ::Flag) is
// `text`; null when none is.
const Setting* FindSetting(const std::vector<Setting>& rows, std::string Setting::*name, const std::string& text);

// The command line's values.
SettingValue Switch(bool* on);                                // no value: true when given
SettingValue Text(std::string* text);                         // a value that is not empty
SettingValue List(std::vector<std::string>* texts);           // a value each time it is given
SettingValue Number(int* number, long low, long high);        // a whole number from low to high
SettingValue HostPort(std::string* host, std::string* port);  // HOST:PORT, the port 0 to 65535
SettingValue MaybeText(bool* given, std::string* text);       // a value when one follows, else a switch

// The settings file's and the environment's values.
SettingValue Path(std::string* path, bool required = false);  // relative to the base; "needs a directory"
SettingValue Decimal(double* number, double low, double high, std::string reason);

// One of a few words, each naming a value: "must be yes, no or auto".
template <class T>
SettingValue Words(T* value, std::initializer_list<std::pair<const char*, T>> words) {
  const std::vector<std::pair<std::string, T>> table(words.begin(), words.end());
  std::string reason = "must be ";
  for (size_t i = 0; i < table.size(); ++i)
    reason += (i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + table[i].first;
  SettingValue setting;
  setting.Store = [value, table, reason](const std::string& text, const std::string&) {
    for (const auto& [word, meaning] : table) {
      if (word == text) return *value = meaning, std::string();
    }
    return reason;
  };
  setting.Text = [value, table] {
    for (const auto& [word, meaning] : table) {
      if (meaning == *value) return word;
    }
    return std::string();
  };
  return setting;
}

inline SettingValue YesNo(bool* on) { return Words(on, {{"yes", true}, {"no", false}}); }

// "takes a number from LOW to HIGH, not 'TEXT'", as a command line says it.
std::string NumberRefusal(const std::string& text, long low, long high);

// A whole number from low to high: "must be WHAT from LOW to HIGH".
bool ReadWhole(const std::string& text, long low, long high, long& number);
template <class T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
SettingValue Whole(T* number, long low, long high, std::string what) {
  SettingValue setting;
  setting.Store = [=](const std::string& text, const std::string&) {
    long read;
    if (!ReadWhole(text, low, high, read))
      return "must be " + what + " from " + std::to_string(low) + " to " + std::to_string(high);
    return *number = static_cast<T>(read), std::string();
  };
  setting.Text = [number] { return std::to_string(*number); };  // lock_wait_seconds, orders_per_call
  setting.Range = std::to_string(low) + " to " + std::to_string(high);
  return setting;
}

}  // namespace host

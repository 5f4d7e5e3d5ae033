// One setting, named once: its settings-file key, its environment variable
// and its command-line option, each where it has one, with the type and the
// bounds of its value. The three readers (host/options for command lines,
// host/settings for the environment, launch/settings_file for the settings
// file) all take these rows. A value is made only by the makers below, each
// from a pointer to the variable it fills, so a row whose variable is of
// another type does not compile. A value is plain data (its variables, its
// bounds and plain function pointers), so building a table of rows
// allocates nothing for its values.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace host {

// What follows the option's name on a command line.
enum class SettingTakes : unsigned char { Nothing, Value, MaybeValue };

struct SettingValue {
  SettingTakes Takes = SettingTakes::Value;
  // What the maker took: the variables it fills (`Into`, and `Also` for a
  // second), a number's bounds (a text's longest in `High`), a word table and
  // its size, a reason's words and a maker's own yes/no (a path that must be
  // given, a macro's unescaping). Only the maker's functions read them, as
  // the types the maker was given.
  void* Into = nullptr;
  void* Also = nullptr;
  long Low = 0, High = 0;
  double LowDecimal = 0, HighDecimal = 0;
  const void* Table = nullptr;
  size_t TableSize = 0;
  const char* Words = "";
  bool Flag = false;
  bool Ranged = false;  // a number's: its range goes in the help
  std::string (*Stores)(const SettingValue& value, const std::string& text, const std::string& base) = nullptr;
  void (*Gives)(const SettingValue& value) = nullptr;
  std::string (*Texts)(const SettingValue& value) = nullptr;

  // Stores the value `text` names; "" when stored, else why not, as the
  // reader puts it after the setting's name ("must be yes or no"). A
  // relative path counts from `base` when that is not empty.
  std::string Store(const std::string& text, const std::string& base) const { return Stores(*this, text, base); }
  void Given() const { Gives(*this); }  // the option without a value (Nothing, MaybeValue)
  // The value as its setting's text, to hand it on (texts, words, numbers);
  // "" for a value that has none.
  std::string Text() const { return Texts ? Texts(*this) : std::string(); }
  std::string Range() const;  // a number's, for the help: "1 to 255"; else ""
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
const Setting* FindSetting(const std::vector<Setting>& rows, std::string Setting::*name, std::string_view text);

// The command line's values.
SettingValue Switch(bool* on);                                // no value: true when given
SettingValue Text(std::string* text);                         // a value that is not empty
SettingValue List(std::vector<std::string>* texts);           // a value each time it is given
SettingValue Number(int* number, long low, long high);        // a whole number from low to high
SettingValue HostPort(std::string* host, std::string* port);  // HOST:PORT, the port 0 to 65535
SettingValue MaybeText(bool* given, std::string* text);       // a value when one follows, else a switch

// The settings file's and the environment's values.
SettingValue Path(std::string* path, bool required = false);  // relative to the base; "needs a directory"
SettingValue Decimal(double* number, double low, double high, const char* reason);

// One of a few words, each naming a value: "must be yes, no or auto". The
// table is a named constant array, which the value points to.
template <class T>
struct WordMeaning {
  const char* Word;
  T Meaning;
};

template <class T>
std::string StoreWord(const SettingValue& value, const std::string& text, const std::string&) {
  const auto* table = static_cast<const WordMeaning<T>*>(value.Table);
  for (size_t i = 0; i < value.TableSize; ++i) {
    if (text == table[i].Word) return *static_cast<T*>(value.Into) = table[i].Meaning, std::string();
  }
  std::string reason = "must be ";
  for (size_t i = 0; i < value.TableSize; ++i)
    reason += std::string(i == 0 ? "" : i + 1 == value.TableSize ? " or " : ", ") + table[i].Word;
  return reason;
}

template <class T>
std::string WordText(const SettingValue& value) {
  const auto* table = static_cast<const WordMeaning<T>*>(value.Table);
  for (size_t i = 0; i < value.TableSize; ++i) {
    if (table[i].Meaning == *static_cast<const T*>(value.Into)) return table[i].Word;
  }
  return std::string();
}

template <class T, size_t N>
SettingValue Words(T* value, const WordMeaning<T> (&words)[N]) {
  return {.Into = value, .Table = words, .TableSize = N, .Stores = StoreWord<T>, .Texts = WordText<T>};
}
// A braced list would be gone before the value is read.
template <class T, size_t N>
SettingValue Words(T* value, WordMeaning<T> (&&words)[N]) = delete;

inline constexpr WordMeaning<bool> YesNoWords[] = {{"yes", true}, {"no", false}};
inline SettingValue YesNo(bool* on) { return Words(on, YesNoWords); }

// "takes a number from LOW to HIGH, not 'TEXT'", as a command line says it.
std::string NumberRefusal(const std::string& text, long low, long high);

// A whole number from low to high: "must be WHAT from LOW to HIGH".
bool ReadWhole(const std::string& text, long low, long high, long& number);
template <class T>
std::string StoreWhole(const SettingValue& value, const std::string& text, const std::string&) {
  long read;
  if (!ReadWhole(text, value.Low, value.High, read))
    return "must be " + std::string(value.Words) + " from " + std::to_string(value.Low) + " to " +
           std::to_string(value.High);
  return *static_cast<T*>(value.Into) = static_cast<T>(read), std::string();
}
template <class T>
std::string WholeText(const SettingValue& value) {  // lock_wait_seconds, orders_per_call
  return std::to_string(*static_cast<const T*>(value.Into));
}
template <class T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
SettingValue Whole(T* number, long low, long high, const char* what) {
  return {.Into = number, .Low = low, .High = high, .Words = what, .Ranged = true, .Stores = StoreWhole<T>,
          .Texts = WholeText<T>};
}

}  // namespace host

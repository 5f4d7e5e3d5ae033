// The one reader of every program's command line: a table of the options a
// program takes (name, kind of value, range, help), filled straight into the
// program's own variables. "--name VALUE" and "--name=VALUE" both read; "--"
// ends the options; anything not an option is an operand.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class OptionKind : unsigned char {
  Switch,     // no value: sets *Flag
  Text,       // a value that is not empty: *Text
  List,       // a value each time it is given: appended to *Texts
  Number,     // a whole number from Low to High: *Number
  HostPort,   // HOST:PORT, the port a number from 0 to 65535: *Text, *Second
  MaybeText,  // a value when the next argument is not an option (*Text), else a switch (*Flag)
};

struct OptionSpec {
  std::string_view Name;   // "--node", "-o"
  OptionKind Kind;
  std::string_view Value;  // the value's name in the help: "N", "FILE"
  std::string_view Help;
  long Low = 0, High = 0;  // Number
  bool* Flag = nullptr;
  std::string* Text = nullptr;
  std::string* Second = nullptr;
  std::vector<std::string>* Texts = nullptr;
  int* Number = nullptr;
};

// Reads argv[1..] against the table, adding operands to `operands`. False
// with a one-line reason naming the option: an unknown option, a missing
// value, a value out of its range or not a number.
bool ReadOptions(const std::vector<OptionSpec>& table, int argc, const char* const* argv,
                 std::vector<std::string>& operands, std::string& error);

// Reads `text` as a whole number from low to high for the option or operand
// called `name`; false with "NAME takes a number from LOW to HIGH, not 'TEXT'".
bool ReadNumber(std::string_view name, std::string_view text, long low, long high, int& number, std::string& error);

// The table as help lines: "  --node N       the node number (1 to 255)".
std::string OptionsHelp(const std::vector<OptionSpec>& table);

// The refusal every program prints on standard error before exiting 2:
// "PROGRAM: REASON" and "Try 'PROGRAM --help'.".
std::string UsageRefusal(std::string_view program, std::string_view reason);

}  // namespace host

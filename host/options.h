// The one reader of every program's command line: a table of the options a
// program takes (host/setting.h's rows, their Flag column), filled straight
// into the program's own variables. "--name VALUE" and "--name=VALUE" both
// read; "--" ends the options; anything not an option is an operand.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/setting.h"

namespace host {

// Reads argv[1..] against the table, adding operands to `operands`. False
// with a one-line reason naming the option: an unknown option, a missing
// value, a value out of its range or not a number.
bool ReadOptions(const std::vector<Setting>& table, int argc, const char* const* argv,
                 std::vector<std::string>& operands, std::string& error);

// Reads `text` as a whole number from low to high for the option or operand
// called `name`; false with "NAME takes a number from LOW to HIGH, not 'TEXT'".
bool ReadNumber(std::string_view name, std::string_view text, long low, long high, int& number, std::string& error);

// The table as help lines: "  --node N       the node number (1 to 255)".
std::string OptionsHelp(const std::vector<Setting>& table);

// The refusal every program prints on standard error before exiting 2:
// "PROGRAM: REASON" and "Try 'PROGRAM --help'.".
std::string UsageRefusal(std::string_view program, std::string_view reason);

}  // namespace host

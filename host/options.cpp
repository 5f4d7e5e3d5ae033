// Reading a command line against a program's table of options.
#include "host/options.h"

#include <algorithm>
#include <cctype>

#include "host/line_tcp.h"
#include "host/number.h"

namespace host {
namespace {

constexpr unsigned long MaxPort = 65535;

// Names match exactly, with no abbreviations. The result points into the caller's table.
const OptionSpec* Find(const std::vector<OptionSpec>& table, std::string_view name) {
  for (const OptionSpec& spec : table) {
    if (spec.Name == name) return &spec;
  }
  return nullptr;
}

// MaybeText is left out because ReadOptions looks at the next argument before deciding whether it
// is a value.
bool TakesValue(OptionKind kind) { return kind != OptionKind::Switch && kind != OptionKind::MaybeText; }

// Stores one value of the option; the reason when it is not one it takes.
std::string Store(const OptionSpec& spec, const std::string& value) {
  const std::string name(spec.Name);
  switch (spec.Kind) {
    case OptionKind::Switch:
      return "";
    case OptionKind::Text:
    case OptionKind::MaybeText:
      // Reached with an empty value by "--text=" or by an empty argument after the name.
      if (value.empty()) return name + " needs a value";
      *spec.Text = value;
      return "";
    case OptionKind::List:
      if (value.empty()) return name + " needs a value";
      spec.Texts->push_back(value);
      return "";
    case OptionKind::Number: {
      std::string error;
      // The result can be ignored: error stays empty on success, and an empty string is what tells
      // ReadOptions to go on.
      ReadNumber(name, value, spec.Low, spec.High, *spec.Number, error);
      return error;
    }
    case OptionKind::HostPort: {
      std::string host, port;
      unsigned long number;
      if (!SplitHostPort(value, host, port)) return name + " takes HOST:PORT, not '" + value + "'";
      // The port is written back from the parsed number, so "0080" is stored as "80". Host and
      // port stay in locals until both are accepted, so a refusal leaves the program's variables
      // alone.
      if (!ParseWholeNumber(port, 0, MaxPort, number))
        return name + " takes a port number from 0 to 65535, not '" + port + "'";
      *spec.Text = host;
      *spec.Second = std::to_string(number);
      return "";
    }
  }
  return "";
}

}  // namespace

bool ReadNumber(std::string_view name, std::string_view text, long low, long high, int& number, std::string& error) {
  unsigned long value;
  // A negative low refuses every text, because the parser reads unsigned digits only. The range
  // must also fit an int, which the accepted value is cast to.
  if (low >= 0 && ParseWholeNumber(text, static_cast<unsigned long>(low), static_cast<unsigned long>(high), value)) {
    number = static_cast<int>(value);
    return true;
  }
  error = std::string(name) + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
          ", not '" + std::string(text) + "'";
  return false;
}

// One pass from left to right, storing as it goes: a repeated Text or Number keeps its last value,
// and after a refusal the options and operands read before it stay stored.
bool ReadOptions(const std::vector<OptionSpec>& table, int argc, const char* const* argv,
                 std::vector<std::string>& operands, std::string& error) {
  bool optionsOver = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // "-5" counts as an operand, so an option whose name starts with a digit after one dash could
    // not be reached.
    const bool negativeNumber = argument.size() > 1 && argument[0] == '-' && std::isdigit(static_cast<unsigned char>(argument[1]));
    // optionsOver is tested first, so after "--" everything is an operand, even a second "--".
    if (optionsOver || argument == "-" || !argument.starts_with("-") || negativeNumber) {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsOver = true;
      continue;
    }
    // Only names with two dashes are split at "=". "-o=x" is looked up whole and is therefore
    // unknown unless the table names it so.
    const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    const std::string name = argument.substr(0, equals);
    const OptionSpec* spec = Find(table, name);
    if (!spec) return error = "unknown option '" + name + "'", false;
    std::string value;
    if (equals != std::string::npos) {
      if (spec->Kind == OptionKind::Switch) return error = name + " takes no value", false;
      value = argument.substr(equals + 1);
    } else if (TakesValue(spec->Kind)) {
      // "--config --stdin": the option's value was left out.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) return error = name + " needs a value", false;
      // A value may start with one dash: "--count -5" gets as far as the range check. One that
      // starts with two dashes has to be given as "--text=--x".
      value = argv[++i];
    } else if (spec->Kind == OptionKind::MaybeText && i + 1 < argc && argv[i + 1][0] != '-') {
      // A next argument that starts with a dash is left for the next round, even a lone "-", which
      // then becomes an operand.
      value = argv[++i];
    } else {
      *spec->Flag = true;
      continue;
    }
    error = Store(*spec, value);
    if (!error.empty()) return false;
  }
  return true;
}

// Takes two passes: the first finds the widest name column plus two spaces, the second writes
// every help text from that column on.
std::string OptionsHelp(const std::vector<OptionSpec>& table) {
  constexpr size_t Width = 79;
  auto left = [](const OptionSpec& spec) {
    std::string text = "  " + std::string(spec.Name);
    if (spec.Value.empty()) return text;
    const bool optional = spec.Kind == OptionKind::MaybeText;
    return text + (optional ? " [" : " ") + std::string(spec.Value) + (optional ? "]" : "");
  };
  size_t indent = 0;
  for (const OptionSpec& spec : table) indent = std::max(indent, left(spec).size() + 2);
  std::string help;
  for (const OptionSpec& spec : table) {
    std::string text(spec.Help);
    if (spec.Kind == OptionKind::Number) text += " (" + std::to_string(spec.Low) + " to " + std::to_string(spec.High) + ")";
    std::string line = left(spec);
    // The help text in words, wrapped under itself.
    size_t start = 0;
    while (start < text.size()) {
      // Pads the name on the first line. Later lines start empty, so they become pure indent.
      line.resize(std::max(line.size(), indent), ' ');
      const size_t room = Width > indent ? Width - indent : 20;
      // The search may find a space exactly at start + room, which lets a line fill the whole
      // room.
      size_t end = text.size() - start <= room ? text.size() : text.rfind(' ', start + room);
      // No space after start means a word longer than the room. It is cut at the room, so the loop
      // still advances.
      if (end == std::string::npos || end <= start) end = std::min(text.size(), start + room);
      help += line + text.substr(start, end - start) + "\n";
      line.clear();
      // Skips the space the line was broken at, so the next line does not begin with it.
      start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    // Without help text the loop above never ran, so the name is written here.
    if (text.empty()) help += line + "\n";
  }
  return help;
}

std::string UsageRefusal(std::string_view program, std::string_view reason) {
  return std::string(program) + ": " + std::string(reason) + "\nTry '" + std::string(program) + " --help'.\n";
}

}  // namespace host

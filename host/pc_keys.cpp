// PC keystrokes of characters and the names of keys.
#include "host/pc_keys.h"

#include <string>

namespace host {
namespace {

// The US keyboard's rows: the unshifted and shifted characters of the keys
// whose scan codes run on from First.
struct KeyRow {
  uint8_t First;
  std::string_view Plain;
  std::string_view Shifted;
};
// A key's place in its row is added to First, so both strings of a row must keep the same order:
// 's' and 'S' are at 1 in the row from 0x1E and give 0x1F.
constexpr KeyRow Rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// Shifted and unshifted characters of a key give the same code; 0 means that no row has the
// character.
uint8_t ScanCodeOf(char c) {
  for (const KeyRow& row : Rows) {
    size_t at = row.Plain.find(c);
    if (at == std::string_view::npos) at = row.Shifted.find(c);
    if (at != std::string_view::npos) return static_cast<uint8_t>(row.First + at);
  }
  return 0;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct NamedKey {
  std::string_view Name;
  uint16_t Keystroke;
};
// The first name of a keystroke is the one KeyName gives it.
constexpr NamedKey Names[] = {
    {"Up", KeyUp},         {"Down", KeyDown},     {"Left", KeyLeft},
    {"Right", KeyRight},   {"Home", KeyHome},     {"End", KeyEnd},
    {"PgUp", KeyPgUp},     {"PgDn", KeyPgDn},     {"Esc", KeyEsc},
    {"Enter", KeyEnter},   {"Backspace", KeyBackspace}, {"Tab", KeyTab},
    {"Shift-Tab", KeyShiftTab}, {"Insert", KeyInsert}, {"Ins", KeyInsert},
    {"Delete", KeyDelete}, {"Del", KeyDelete},    {"Space", 0x3920},
};

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The keystroke's letter when it is the given letter key (Alt or Ctrl).
char LetterOf(uint16_t keystroke, uint16_t (*key)(char)) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (key(letter) == keystroke) return letter;
  }
  return 0;
}

// "1".."10" as a number; 0 for anything else.
int FunctionNumber(std::string_view digits) {
  if (digits == "10") return 10;
  if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9') return digits[0] - '0';
  return 0;
}

// A text shorter than the prefix just fails to match. `rest` is set only on a match and may then
// be empty, which the callers' own tests refuse.
bool StartsWith(std::string_view text, std::string_view prefix, std::string_view& rest) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  rest = text.substr(prefix.size());
  return true;
}

}  // namespace

uint16_t AltLetterKey(char letter) {
  return IsLetter(letter) ? static_cast<uint16_t>(ScanCodeOf(letter) << 8) : 0;
}

// The low five bits of a letter are its place in the alphabet in either case: 'c' is 0x63, which
// leaves 3, and with scan code 0x2E gives 0x2E03.
uint16_t CtrlLetterKey(char letter) {
  if (!IsLetter(letter)) return 0;
  return static_cast<uint16_t>(ScanCodeOf(letter) << 8 | ((letter & 0x1F)));
}

// The switch must come first: Backspace, Tab and Enter are 8, 9 and 13, inside the range of the
// Ctrl-letters below, and Tab would otherwise come out as Ctrl-I, 0x1709.
uint16_t PlainKey(uint8_t byte) {
  switch (byte) {
    case '\r': return KeyEnter;
    case '\t': return KeyTab;
    case '\b': return KeyBackspace;
    case 0x1B: return KeyEsc;
    case 0: return 0x0300;  // Ctrl-2
  }
  if (byte >= 1 && byte <= 26) return CtrlLetterKey(static_cast<char>('a' + byte - 1));
  if (byte >= 0x20 && byte < 0x7F) return static_cast<uint16_t>(ScanCodeOf(static_cast<char>(byte)) << 8 | byte);
  return byte;
}

// `keystroke` is written only when the name is known. The fixed names are tried before the
// patterns with a number or letter.
bool ParseKeyName(std::string_view name, uint16_t& keystroke) {
  const std::string lower = Lower(name);
  // A view into `lower`, as is `rest` below, so that string has to stay alive and unchanged.
  const std::string_view text = lower;
  for (const NamedKey& key : Names) {
    if (Lower(key.Name) == text) {
      keystroke = key.Keystroke;
      return true;
    }
  }
  std::string_view rest;
  int n = 0;
  // A number of 0 makes the condition false, so "f11" drops through to the refusal, while "f10"
  // gives 0x3A + 10 = 0x44, keystroke 0x4400.
  if (StartsWith(text, "f", rest) && (n = FunctionNumber(rest))) {
    keystroke = FunctionKey(n);
  } else if (StartsWith(text, "shift-f", rest) && (n = FunctionNumber(rest))) {
    keystroke = ShiftFunctionKey(n);
  } else if (StartsWith(text, "ctrl-f", rest) && (n = FunctionNumber(rest))) {
    keystroke = CtrlFunctionKey(n);
  } else if (StartsWith(text, "alt-", rest) && rest.size() == 1 && IsLetter(rest[0])) {
    keystroke = AltLetterKey(rest[0]);
  } else if (StartsWith(text, "ctrl-", rest) && rest.size() == 1 && IsLetter(rest[0])) {
    keystroke = CtrlLetterKey(rest[0]);
  } else {
    return false;
  }
  return true;
}

// The table goes first and its first match wins, so the keystroke of "Del" is named "Delete".
std::string KeyName(uint16_t keystroke) {
  for (const NamedKey& key : Names) {
    if (key.Keystroke == keystroke) return std::string(key.Name);
  }
  for (int n = 1; n <= 10; ++n) {
    if (keystroke == FunctionKey(n)) return "F" + std::to_string(n);
    if (keystroke == ShiftFunctionKey(n)) return "Shift-F" + std::to_string(n);
    if (keystroke == CtrlFunctionKey(n)) return "Ctrl-F" + std::to_string(n);
  }
  // LetterOf answers 0 when no letter fits, which skips the return. 0x1E00 is Alt-A and 0x1E01
  // Ctrl-A, but a plain 'a', 0x1E61, matches neither and ends up without a name.
  if (const char letter = LetterOf(keystroke, AltLetterKey)) return std::string("Alt-") + letter;
  if (const char letter = LetterOf(keystroke, CtrlLetterKey)) return std::string("Ctrl-") + letter;
  return "";
}

}  // namespace host

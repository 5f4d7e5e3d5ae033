// The character-set probe: position reports parsed out of the caller's
// bytes, and the decision by the order of evidence.
#include "host/charset_probe.h"

#include <cctype>

namespace host {
namespace {

constexpr std::string_view AskPosition = "\x1b[6n";
// U+00E9: one column where UTF-8 is decoded, two glyphs (C3h A9h) where not.
constexpr std::string_view ProbeCharacter = "\xC3\xA9";
// "ESC [ 999 ; 999 R" and a little more; a longer one is no report.
constexpr size_t MaxReportBytes = 16;

constexpr std::string_view Utf8TypePrefixes[] = {
    "xterm", "screen", "tmux", "rxvt", "alacritty", "kitty", "foot", "vte",
    "gnome", "konsole", "putty", "wezterm", "st-", "linux", "contour", "mintty"};

std::string Lower(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A report "ESC [ row ; column R" whole in `text`; false for anything else.
bool ParseReport(std::string_view text, int& row, int& column) {
  if (text.size() < 6 || text.substr(0, 2) != "\x1b[" || text.back() != 'R') return false;
  const std::string_view body = text.substr(2, text.size() - 3);
  const size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return false;
  auto number = [](std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 5) return false;
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  return number(body.substr(0, semicolon), row) && number(body.substr(semicolon + 1), column);
}

// Whether `partial` followed by `c` can still become a report.
bool ReportGoesOn(const std::string& partial, char c) {
  if (partial.size() == 1) return c == '[';
  return (c >= '0' && c <= '9') || c == ';' || c == 'R';
}

void Decide(CharsetProbe& probe, Charset result, std::string reason) {
  probe.Decided = true;
  probe.Result = result;
  probe.Reason = std::move(reason);
}

bool AcceptedNames(std::string_view name, Charset& charset) {
  const std::string lower = Lower(name);
  if (lower == "utf-8" || lower == "utf8") {
    charset = Charset::Utf8;
    return true;
  }
  if (lower == "ibm437" || lower == "cp437" || lower == "ibm-437" || lower == "437") {
    charset = Charset::Cp437;
    return true;
  }
  return false;
}

// The columns the probe character moved the cursor; 0 when the reports do
// not tell (missing, or on different rows, as at a line's end).
int ColumnsMoved(const CharsetProbe& probe) {
  if (probe.Reports < 2 || probe.Row[0] != probe.Row[1]) return 0;
  return probe.Column[1] - probe.Column[0];
}

}  // namespace

std::string StartCharsetProbe(CharsetProbe& probe, int64_t nowMicros) {
  probe.DeadlineMicros = nowMicros + CharsetProbeMicros;
  probe.Outstanding = 2;
  return std::string(AskPosition) + std::string(ProbeCharacter) + std::string(AskPosition);
}

std::string TakeCharsetProbeBytes(CharsetProbe& probe, std::string_view bytes) {
  std::string others;
  for (char c : bytes) {
    if (probe.Skipping) {
      probe.Skipping = (c >= '0' && c <= '9') || c == ';';
      continue;
    }
    if (probe.Partial.empty()) {
      if (c == '\x1b' && probe.Outstanding > 0)
        probe.Partial = c;
      else
        others += c;
      continue;
    }
    if (!ReportGoesOn(probe.Partial, c)) {
      others += probe.Partial;
      probe.Partial.clear();
      others += c;
      continue;
    }
    probe.Partial += c;
    if (c != 'R' && probe.Partial.size() >= MaxReportBytes) {
      probe.Partial.clear();
      probe.Skipping = true;  // no report is this long: swallowed to its end
      continue;
    }
    if (c != 'R') continue;
    int row, column;
    if (ParseReport(probe.Partial, row, column)) {
      if (probe.Reports < 2) {
        probe.Row[probe.Reports] = row;
        probe.Column[probe.Reports] = column;
        ++probe.Reports;
      }
      --probe.Outstanding;
    }
    probe.Partial.clear();
  }
  return others;
}

bool DecideCharset(CharsetProbe& probe, int64_t nowMicros) {
  if (probe.Decided) return true;
  Charset agreed;
  if (AcceptedNames(probe.AcceptedCharset, agreed))
    return Decide(probe, agreed, "the client accepted the character set " + probe.AcceptedCharset), true;
  const bool late = nowMicros >= probe.DeadlineMicros;
  if (probe.CharsetPending && !late) return false;
  const int moved = ColumnsMoved(probe);
  if (moved == 1 || moved == 2) {
    Decide(probe, moved == 1 ? Charset::Utf8 : Charset::Cp437,
           "the probe character moved the cursor " + std::to_string(moved) + (moved == 1 ? " column" : " columns"));
    return true;
  }
  if (probe.Reports < 2 && !late) return false;
  const std::string position = probe.Reports < 2 ? "no cursor position within a second" : "no usable cursor position";
  if (probe.TerminalType.empty())
    Decide(probe, Charset::Cp437, position + " and no terminal type");
  else
    Decide(probe, TerminalTypeIsUtf8(probe.TerminalType) ? Charset::Utf8 : Charset::Cp437,
           position + "; terminal type " + probe.TerminalType);
  return true;
}

std::string CharsetProbeErase(const CharsetProbe& probe) {
  if (probe.Reports == 0) return probe.Result == Charset::Utf8 ? "\b \b" : "\b\b  \b\b";
  const std::string at = "\x1b[" + std::to_string(probe.Row[0]) + ";" + std::to_string(probe.Column[0]) + "H";
  return at + "  " + at;
}

bool TerminalTypeIsUtf8(std::string_view type) {
  const std::string lower = Lower(type);
  for (std::string_view prefix : Utf8TypePrefixes)
    if (lower.starts_with(prefix)) return true;
  return false;
}

std::string_view CharsetName(Charset charset) { return charset == Charset::Utf8 ? "UTF-8" : "code page 437"; }

}  // namespace host

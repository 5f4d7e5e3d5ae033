// Telling the drop-file kinds apart, and the line and field rules the readers share.
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "launch/cp437_text.h"
#include "launch/drop_file_lines.h"

namespace launch {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsWholeNumber(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "dorinfo1.def" gives 1 .. "dorinfo9.def" 9; "dorinfo.def" and other
// letters give 0 (the node comes from elsewhere); -1: not a DORINFO name.
int DorInfoNodeFromName(const std::string& base) {
  if (!base.starts_with("dorinfo") || !base.ends_with(".def")) return -1;
  // "dorinfo3.def" has 12 characters; less 7 for "dorinfo" and 4 for ".def" leaves one, "3".
  const std::string middle = base.substr(7, base.size() - 11);
  if (middle.size() == 1 && middle[0] >= '1' && middle[0] <= '9') return middle[0] - '0';
  return middle.size() <= 1 ? 0 : -1;
}

// The kind the content shows: DOOR.SYS opens with its port ("COM1:"),
// DORINFO has its port on line 4, DOOR32.SYS opens with a line type 0..2.
bool KindFromContent(const DropLines& lines, DropFileKind& kind) {
  const std::string_view first = lines.Text(1);
  if (first.ends_with(':') && ComPortNumber(first) >= 0) return kind = DropFileKind::DoorSys, true;
  if (ComPortNumber(lines.Text(4)) >= 0 && !lines.Text(4).ends_with(':')) return kind = DropFileKind::DorInfo, true;
  if (first.size() == 1 && first[0] >= '0' && first[0] <= '2' && IsWholeNumber(lines.Text(2)))
    return kind = DropFileKind::Door32Sys, true;
  return false;
}

const char* Label(DropFileKind kind) {
  switch (kind) {
    case DropFileKind::Door32Sys: return "DOOR32.SYS";
    case DropFileKind::DoorSys: return "DOOR.SYS";
    case DropFileKind::DorInfo: return "DORINFO1.DEF";
  }
  return "";
}

}  // namespace

std::string_view DropLines::Text(size_t n) const {
  return n >= 1 && n <= Lines.size() ? std::string_view(Lines[n - 1]) : std::string_view();
}

long DropLines::Number(size_t n, const char* meaning, long fallback) {
  const std::string text(Text(n));
  if (text.empty()) return fallback;
  const size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // strtol alone would take "12abc" as 12 and a lone "-" as 0; the digit check refuses both, and
  // errno a number too large for a long.
  if (!IsWholeNumber(std::string_view(text).substr(digits)) || errno != 0 || *end != '\0') {
    FieldError(n, meaning, "is not a number");
    return fallback;
  }
  return value;
}

void DropLines::FieldError(size_t n, const char* meaning, const std::string& problem) {
  // Only the first fault is kept, since reading goes on with fallbacks after it.
  if (Error.empty())
    Error = FileLabel + " line " + std::to_string(n) + " (" + meaning + "): \"" + Cp437Text(Text(n)) + "\" " + problem;
}

bool SplitDropLines(std::string_view bytes, std::vector<std::string>& lines) {
  // The byte 1A is the DOS end-of-file mark; it and what follows it are not looked at, binary or
  // not.
  if (const size_t end = bytes.find('\x1A'); end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::string line;
  auto finish = [&] {
    size_t begin = 0, end = line.size();
    while (begin < end && IsBlank(line[begin])) ++begin;
    while (end > begin && IsBlank(line[end - 1])) --end;
    lines.push_back(line.substr(begin, end - begin));
    line.clear();
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      finish();
    } else if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] == '\n')) {
      continue;  // the CR of a CR LF, or a last line ended by a lone CR
    } else if (c < 0x20 && c != '\t') {
      // This also catches a CR inside a line. The byte was made unsigned first, so that code page
      // 437 characters from hex 80 up are not taken for control characters.
      return false;
    } else {
      line += static_cast<char>(c);
    }
  }
  // A last line without a line end still counts, while "a\n" gives one line and no empty second
  // one.
  if (!line.empty()) finish();
  return true;
}

int ComPortNumber(std::string_view text) {
  if (text.ends_with(':')) text.remove_suffix(1);
  // "COM1:" and "com1" both give 1 and COM0 gives 0; COM9 and COM10 give -1.
  if (text.size() != 4 || Lower(text.substr(0, 3)) != "com" || text[3] < '0' || text[3] > '8') return -1;
  return text[3] - '0';
}

bool ReadPortLine(DropLines& lines, size_t n, const char* expected, DropFile& file) {
  const int port = ComPortNumber(lines.Text(n));
  if (port < 0) {
    lines.FieldError(n, "port", std::string("is not ") + expected);
    return false;
  }
  file.ComPort = port;
  file.Line = port == 0 ? CallerLine::Local : CallerLine::ComPort;
  return true;
}

long Clamp(long value, long low, long high) { return value < low ? low : value > high ? high : value; }

bool ReadDropFile(std::string_view name, std::string_view bytes, DropFile& file, std::string& error) {
  file = DropFile{};
  const size_t slash = name.find_last_of('/');
  const std::string base = Lower(slash == std::string_view::npos ? name : name.substr(slash + 1));
  DropLines lines;
  if (bytes.size() > MaxDropFileBytes) return error = "too large for a drop file", false;
  if (!SplitDropLines(bytes, lines.Lines)) return error = "holds binary data, not a drop file's text", false;
  if (lines.Lines.empty()) return error = "is empty", false;

  const int dorInfoNode = DorInfoNodeFromName(base);
  DropFileKind kind;
  // A known name decides, even if the lines look like another kind; the lines are asked only for
  // other names, "dorinfo12.def" among them.
  if (base == "door32.sys") {
    kind = DropFileKind::Door32Sys;
  } else if (base == "door.sys") {
    kind = DropFileKind::DoorSys;
  } else if (dorInfoNode >= 0) {
    kind = DropFileKind::DorInfo;
  } else if (!KindFromContent(lines, kind)) {
    return error = "is not a DOOR32.SYS, DOOR.SYS or DORINFO1.DEF (neither its name nor its lines say which)",
           false;
  }
  // Set before a reader runs, because FieldError puts it in front of the line number.
  lines.FileLabel = Label(kind);
  file.Kind = kind;
  bool read = false;
  // ReadDorInfo gets the node from the file name: 3 for "dorinfo3.def", and 1 when the name gives
  // no digit from 1 to 9.
  switch (kind) {
    case DropFileKind::Door32Sys: read = ReadDoor32Sys(lines, file); break;
    case DropFileKind::DoorSys: read = ReadDoorSys(lines, file); break;
    case DropFileKind::DorInfo: read = ReadDorInfo(lines, dorInfoNode > 0 ? dorInfoNode : 1, file); break;
  }
  // Looked at before read: a bad port also makes a reader answer false, and would otherwise be
  // reported as a missing name.
  if (!lines.Error.empty()) return error = lines.Error, false;
  if (!read) return error = lines.FileLabel + ": gives no caller name", false;
  if (file.Node < 1 || file.Node > 255)
    return error = lines.FileLabel + ": node number " + std::to_string(file.Node) + " is outside 1 to 255", false;
  // The reader made sure of at least one name, so after this line and the next neither is empty.
  if (file.Alias.empty()) file.Alias = file.RealName;
  if (file.RealName.empty()) file.RealName = file.Alias;
  // A blank speed line also reads as 0, so a file that names no speed gets this one.
  if (file.BaudRate == 0) file.BaudRate = 38400;
  return true;
}

}  // namespace launch

// The parser and the formatter of a QUORLA_COMn value: its line and options.
#include "host/line_value.h"

#include <cstdio>
#include <utility>

#include "host/line_tcp.h"
#include "host/number.h"

namespace host {
namespace {

// Read by StandardLineValue to fill a value in and by FormatLineValue to see what may be left out,
// so a written value reads back the same only while both use this one table.
struct ComDefault {
  uint16_t Base;
  uint8_t Irq;
};
// Indexed by the zero-based port number with no range check: callers must pass 0 to 7.
constexpr ComDefault ComDefaults[8] = {{0x3F8, 4},  {0x2F8, 3},  {0x3E8, 4},  {0x2E8, 3},
                                       {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3}};

struct UartName {
  std::string_view Name;
  pc::UartType Type;
};
// Searched by name when parsing and by type when formatting. Names match exactly, case included,
// so "16550A" is refused. A type without an entry would be written with no uart option and read
// back as a 16550A.
constexpr UartName UartNames[] = {{"8250b", pc::UartType::U8250B},
                                  {"16450", pc::UartType::U16450},
                                  {"16550", pc::UartType::U16550},
                                  {"16550a", pc::UartType::U16550A}};

constexpr const char* OneWayIn = "telnet, websocket, rlogin and ssh exclude each other";

// An I/O address: decimal, or hexadecimal after "0x" as addresses are written.
bool ParseAddress(std::string_view text, unsigned long& number) {
  // The prefix picks the base: "0x3F8" and "1016" are the same address, while "3F8" is tried as
  // decimal and fails. The upper bound 0xFFF8 leaves room for a UART's eight registers, ending at
  // 0xFFFF, and keeps the later cast to 16 bits exact.
  if (text.starts_with("0x") || text.starts_with("0X"))
    return ParseWholeNumber(text.substr(2), 1, 0xFFF8, number, 16);
  return ParseWholeNumber(text, 1, 0xFFF8, number);
}

// Receives the text before the first comma. The kind is stored before its argument is checked, so
// after a false answer `value` is partly filled and not to be used.
bool ParseLine(std::string_view line, LineValue& value, std::string& reason) {
  size_t colon = line.find(':');
  std::string_view kind = line.substr(0, colon);
  // Only the first colon splits, so "tcp-listen:[::1]:23" leaves "[::1]:23" for SplitHostPort.
  std::string_view argument = colon == std::string_view::npos ? "" : line.substr(colon + 1);
  if (kind == "stdio") {
    value.Kind = LineKind::Stdio;
    // "stdio:" has the same empty argument as "stdio"; only the colon's position tells them apart.
    if (colon == std::string_view::npos) return true;
    reason = "stdio takes no argument";
    return false;
  }
  if (kind == "tcp-listen" || kind == "tcp-connect") {
    value.Kind = kind == "tcp-listen" ? LineKind::TcpListen : LineKind::TcpConnect;
    if (!SplitHostPort(argument, value.Host, value.Port)) {
      reason = std::string(kind) + " needs HOST:PORT";
      return false;
    }
    // The port stays text, because a service name such as "telnet" is accepted as well as a
    // number.
    if (PortIsSound(value.Port)) return true;
    reason = "the port must be from 1 to 65535 (or a service name)";
    return false;
  }
  if (kind == "fd") {
    value.Kind = LineKind::Fd;
    unsigned long fd;
    if (ParseWholeNumber(argument, 0, 65535, fd)) {
      value.Fd = static_cast<int>(fd);
      return true;
    }
    reason = "fd needs a descriptor number";
    return false;
  }
  if (kind == "serial" || kind == "pty") {
    value.Kind = kind == "serial" ? LineKind::Serial : LineKind::Pty;
    value.Path = argument;
    if (!argument.empty()) return true;
    reason = kind == "serial" ? "serial needs a device" : "pty needs a path";
    return false;
  }
  reason = "unknown line '" + std::string(line) + "'";
  return false;
}

// Takes one option without its commas. A repeated base, irq, uart or utf8 option overwrites the
// earlier one; a second login is refused instead.
bool ParseOption(std::string_view option, LineValue& value, std::string& reason) {
  size_t equals = option.find('=');
  std::string_view name = option.substr(0, equals);
  std::string_view argument = equals == std::string_view::npos ? "" : option.substr(equals + 1);
  unsigned long number;
  // A bare "base" falls through to the unknown-option reason, while "base=" gets the reason that
  // gives the range; irq and uart work the same way.
  if (name == "base" && equals != std::string_view::npos) {
    if (ParseAddress(argument, number)) {
      value.Base = static_cast<uint16_t>(number);
      return true;
    }
    reason = "base must be an address from 0x1 to 0xFFF8";
    return false;
  }
  if (name == "irq" && equals != std::string_view::npos) {
    if (ParseWholeNumber(argument, 0, 15, number)) {
      value.Irq = static_cast<uint8_t>(number);
      return true;
    }
    reason = "irq must be 0 to 15";
    return false;
  }
  if (name == "uart" && equals != std::string_view::npos) {
    for (const UartName& u : UartNames) {
      if (u.Name == argument) {
        value.Uart = u.Type;
        return true;
      }
    }
    reason = "uart must be 8250b, 16450, 16550 or 16550a";
    return false;
  }
  // The whole option is compared, not just its name, so "telnet=yes" is unknown rather than taken
  // as "telnet".
  if (option == "telnet") {
    value.Telnet = true;
    return true;
  }
  if (option == "utf8" || option == "utf8=auto") {
    value.Charset = option == "utf8" ? LineCharset::Utf8 : LineCharset::Auto;
    return true;
  }
  if (option == "websocket") {
    value.WebSocket = true;
    return true;
  }
  if (option == "rlogin" || option == "ssh") {
    // Both logins share one field, so the second would replace the first and the count in
    // ParseLineValue would see just one. This also refuses the same login given twice.
    if (value.Login != LineLogin::None) {
      reason = OneWayIn;
      return false;
    }
    value.Login = option == "rlogin" ? LineLogin::Rlogin : LineLogin::Ssh;
    return true;
  }
  reason = "unknown option '" + std::string(option) + "'";
  return false;
}

}  // namespace

LineValue StandardLineValue(int com) {
  LineValue value;
  value.Base = ComDefaults[com].Base;
  value.Irq = ComDefaults[com].Irq;
  return value;
}

// Starts by resetting `value`, so nothing of an earlier parse survives, then stops at the first
// error.
bool ParseLineValue(std::string_view text, int com, LineValue& value, std::string& reason) {
  value = StandardLineValue(com);
  value.Text = text;
  size_t comma = text.find(',');
  if (!ParseLine(text.substr(0, comma), value, reason)) return false;
  // Each pass drops the text through the last comma found. A trailing comma leaves an empty
  // option, which is still parsed and refused: "stdio," gives "unknown option ''".
  while (comma != std::string_view::npos) {
    text.remove_prefix(comma + 1);
    comma = text.find(',');
    if (!ParseOption(text.substr(0, comma), value, reason)) return false;
  }
  // Counted after the last option, so the order written does not matter: "rlogin,telnet" and
  // "telnet,rlogin" both come to 2. The character set is not counted, as it combines with any of
  // them.
  if (int{value.Telnet} + int{value.WebSocket} + int{value.Login != LineLogin::None} > 1) {
    reason = OneWayIn;
    return false;
  }
  return true;
}

// `com` must be the port that will read the text, since an omitted base or IRQ is filled in from
// that port's defaults.
std::string FormatLineValue(const LineValue& value, int com) {
  std::string text;
  switch (value.Kind) {
    // Host is held without IPv6 brackets, so TcpAddress joins the two; plain joining would turn
    // "::1" and "23" into "::1:23", where host and port run together.
    case LineKind::TcpListen: text = "tcp-listen:" + TcpAddress(value.Host, value.Port); break;
    case LineKind::TcpConnect: text = "tcp-connect:" + TcpAddress(value.Host, value.Port); break;
    case LineKind::Fd: text = "fd:" + std::to_string(value.Fd); break;
    case LineKind::Stdio: text = "stdio"; break;
    case LineKind::Serial: text = "serial:" + value.Path; break;
    case LineKind::Pty: text = "pty:" + value.Path; break;
  }
  if (value.Uart != pc::UartType::U16550A) {
    for (const UartName& u : UartNames)
      if (u.Type == value.Uart) text += ",uart=" + std::string(u.Name);
  }
  // The 0x is needed for ParseAddress to read the digits as hexadecimal. The longest result,
  // ",base=0xFFFF", takes 13 bytes with its terminator.
  if (value.Base != ComDefaults[com].Base) {
    char base[16];
    std::snprintf(base, sizeof base, ",base=0x%X", value.Base);
    text += base;
  }
  if (value.Irq != ComDefaults[com].Irq) text += ",irq=" + std::to_string(value.Irq);
  // Options come out in this fixed order, whatever order they were given in: "utf8,telnet" is
  // written as "telnet,utf8".
  if (value.Telnet) text += ",telnet";
  if (value.WebSocket) text += ",websocket";
  if (value.Login == LineLogin::Rlogin) text += ",rlogin";
  if (value.Login == LineLogin::Ssh) text += ",ssh";
  if (value.Charset == LineCharset::Utf8) text += ",utf8";
  if (value.Charset == LineCharset::Auto) text += ",utf8=auto";
  return text;
}

// Not meant to be parsed back: a moved base or IRQ and the UART type do not show in it.
std::string DescribeLineValue(const LineValue& value) {
  std::string line;
  switch (value.Kind) {
    case LineKind::TcpListen: line = "tcp-listen " + TcpAddress(value.Host, value.Port); break;
    case LineKind::TcpConnect: line = "tcp-connect " + TcpAddress(value.Host, value.Port); break;
    case LineKind::Fd: line = "fd " + std::to_string(value.Fd); break;
    case LineKind::Stdio: line = "stdio"; break;
    case LineKind::Serial: line = "serial " + value.Path; break;
    case LineKind::Pty: line = "pty " + value.Path; break;
  }
  std::string filters;
  for (const auto& [on, name] : {std::pair{value.Telnet, "telnet"}, {value.WebSocket, "websocket"},
                                 {value.Login == LineLogin::Rlogin, "rlogin"}, {value.Login == LineLogin::Ssh, "ssh"},
                                 {value.Charset == LineCharset::Utf8, "utf8"},
                                 {value.Charset == LineCharset::Auto, "utf8=auto"}})
    if (on) filters += (filters.empty() ? "" : ", ") + std::string(name);
  return filters.empty() ? line : filters + " on " + line;
}

}  // namespace host

// The value of QUORLA_COMn: LINE[,OPTION...].
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/uart.h"

namespace host {

enum class LineKind : uint8_t { TcpListen, TcpConnect, Fd, Stdio, Serial, Pty };

// The caller's character set on a line: code page 437 as the door writes
// it, UTF-8, or found out for each caller when the line opens.
enum class LineCharset : uint8_t { Cp437, Utf8, Auto };

// The login the door server did on a plain line before the door took it:
// the line carries plain bytes either way; the name tells the sysop's list
// how the caller came.
enum class LineLogin : uint8_t { None, Rlogin, Ssh };

struct LineValue {
  std::string Text;  // the value as it was written, for messages
  LineKind Kind = LineKind::Stdio;
  std::string Host;  // tcp-listen, tcp-connect (without IPv6 brackets)
  std::string Port;
  int Fd = -1;       // fd:N
  std::string Path;  // serial:DEVICE, pty:PATH
  uint16_t Base = 0;
  uint8_t Irq = 0;
  pc::UartType Uart = pc::UartType::U16550A;
  bool Telnet = false;
  LineCharset Charset = LineCharset::Cp437;  // option utf8 or utf8=auto
  bool WebSocket = false;  // the line is a WebSocket whose handshake is done
  LineLogin Login = LineLogin::None;  // option rlogin or ssh
};

// What every value starts from on COM port `com` (0 for COM1 .. 7 for
// COM8): stdio at the port's standard address and IRQ, a 16550A, no options.
LineValue StandardLineValue(int com);

// Parses the value for COM port `com` (0 for COM1 .. 7 for COM8), whose
// standard address and IRQ apply unless the options move the UART. Answers
// false with the reason when the value is malformed.
bool ParseLineValue(std::string_view text, int com, LineValue& value, std::string& reason);

// The value as ParseLineValue reads it back for COM port `com`: the line,
// the UART's place and type where they are not the port's standard ones,
// then the filters and the character set. `Text` is not read.
std::string FormatLineValue(const LineValue& value, int com);

// The line in a few words, for the log: "fd 5", "telnet on tcp-listen
// 127.0.0.1:2323", "telnet, utf8 on serial /dev/ttyS0",
// "websocket, utf8 on fd 5", "rlogin on fd 7", "utf8=auto on stdio".
std::string DescribeLineValue(const LineValue& value);

}  // namespace host

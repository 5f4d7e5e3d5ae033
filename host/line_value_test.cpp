/*
 * Checks that line values are parsed into the right fields, refused with the exact reason,
 * described for the log and written back without loss. Each test walks a table and parses every
 * entry into a fresh value, so no case can lean on what an earlier one left behind. The parser
 * comes first throughout: descriptions and formatted text are made from values it produced, so a
 * parser fault can show up in those tests too. Failure messages carry the text or port concerned,
 * because the loops share their assertions.
 */
#include "host/line_value.h"

#include <gtest/gtest.h>

#include <tuple>

namespace host {
namespace {

// The addresses and IRQs are spelled out again rather than taken from the parser's own table, so a
// slip in either one shows. Plain "stdio" is used because it has no option that could move the
// UART, which leaves just the port's defaults to be seen.
TEST(LineValue, EachComPortHasItsStandardPlace) {
  const struct {
    uint16_t Base;
    uint8_t Irq;
  } places[8] = {{0x3F8, 4},  {0x2F8, 3},  {0x3E8, 4},  {0x2E8, 3},
                 {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3}};
  for (int com = 0; com < 8; ++com) {
    LineValue value;
    std::string reason;
    // An ASSERT, because the fields mean nothing once parsing has failed; it ends the whole test,
    // while the EXPECTs below let the other ports run.
    ASSERT_TRUE(ParseLineValue("stdio", com, value, reason)) << reason;
    EXPECT_EQ(value.Base, places[com].Base) << com;
    EXPECT_EQ(value.Irq, places[com].Irq) << com;
    EXPECT_EQ(value.Uart, pc::UartType::U16550A);
    EXPECT_FALSE(value.Telnet);
    EXPECT_EQ(value.Charset, LineCharset::Cp437);
  }
}

// Every field is compared in every case, so an option that disturbs a field it has no business
// with is caught as well. An empty string or a descriptor of -1 in the table means that this kind
// of line must leave the field at its default.
TEST(LineValue, LineKindsAndOptions) {
  struct Case {
    const char* Text;
    LineKind Kind;
    const char* Host;
    const char* Port;
    int Fd;
    const char* Path;
    uint16_t Base;
    uint8_t Irq;
    pc::UartType Uart;
    bool Telnet;
    LineCharset Charset;
  };
  using enum LineKind;
  using pc::UartType;
  constexpr LineCharset Cp437 = LineCharset::Cp437, Utf8 = LineCharset::Utf8;
  const Case cases[] = {
      {"tcp-listen:0.0.0.0:2323,telnet", TcpListen, "0.0.0.0", "2323", -1, "", 0x2F8, 3,
       UartType::U16550A, true, Cp437},
      {"tcp-listen:[::1]:23", TcpListen, "::1", "23", -1, "", 0x2F8, 3, UartType::U16550A, false,
       Cp437},
      {"tcp-connect:bbs.example:telnet,utf8", TcpConnect, "bbs.example", "telnet", -1, "", 0x2F8, 3,
       UartType::U16550A, false, Utf8},
      {"fd:5", Fd, "", "", 5, "", 0x2F8, 3, UartType::U16550A, false, Cp437},
      {"fd:5,telnet,utf8=auto", Fd, "", "", 5, "", 0x2F8, 3, UartType::U16550A, true, LineCharset::Auto},
      {"stdio,uart=8250b,base=0x3F8,irq=4", Stdio, "", "", -1, "", 0x3F8, 4, UartType::U8250B,
       false, Cp437},
      {"serial:/dev/ttyS0,uart=16450", Serial, "", "", -1, "/dev/ttyS0", 0x2F8, 3, UartType::U16450,
       false, Cp437},
      {"pty:/tmp/node1,uart=16550,base=760,irq=5,telnet,utf8", Pty, "", "", -1, "/tmp/node1", 0x2F8,
       5, UartType::U16550, true, Utf8},
  };
  for (const Case& c : cases) {
    LineValue value;
    std::string reason;
    // All cases are parsed for COM2, so 0x2F8 and IRQ 3 are expected wherever the options do not
    // say otherwise. In the pty case base=760 is 0x2F8 in decimal, which shows that both notations
    // are read; its IRQ does move, to 5.
    ASSERT_TRUE(ParseLineValue(c.Text, 1, value, reason)) << c.Text << ": " << reason;
    EXPECT_EQ(value.Kind, c.Kind) << c.Text;
    EXPECT_EQ(value.Host, c.Host) << c.Text;
    EXPECT_EQ(value.Port, c.Port) << c.Text;
    EXPECT_EQ(value.Fd, c.Fd) << c.Text;
    EXPECT_EQ(value.Path, c.Path) << c.Text;
    EXPECT_EQ(value.Base, c.Base) << c.Text;
    EXPECT_EQ(value.Irq, c.Irq) << c.Text;
    EXPECT_EQ(value.Uart, c.Uart) << c.Text;
    EXPECT_EQ(value.Telnet, c.Telnet) << c.Text;
    EXPECT_EQ(value.Charset, c.Charset) << c.Text;
  }
}

// The filters come before "on" and the line after it; without filters the "on" goes too, as in the
// tcp-listen case.
TEST(LineValue, DescriptionsForTheLog) {
  const std::pair<const char*, const char*> cases[] = {
      {"fd:5,telnet", "telnet on fd 5"},
      {"tcp-listen:127.0.0.1:2323", "tcp-listen 127.0.0.1:2323"},
      {"serial:/dev/ttyS0,telnet,utf8", "telnet, utf8 on serial /dev/ttyS0"},
      {"stdio,utf8", "utf8 on stdio"},
      {"fd:3,telnet,utf8=auto", "telnet, utf8=auto on fd 3"},
      {"fd:5,websocket,utf8", "websocket, utf8 on fd 5"},
      {"fd:7,rlogin,utf8=auto", "rlogin, utf8=auto on fd 7"},
      {"fd:8,ssh", "ssh on fd 8"},
  };
  for (const auto& [text, description] : cases) {
    LineValue value;
    std::string reason;
    // The port number does not matter here, since the description leaves out the base and IRQ.
    ASSERT_TRUE(ParseLineValue(text, 0, value, reason)) << reason;
    EXPECT_EQ(DescribeLineValue(value), description);
  }
}

// The reasons are compared whole, so rewording one in the parser means changing it here. Among the
// clashes, "ssh,rlogin" is refused while the second option is read and the others by the count at
// the end, yet they must give the same text.
TEST(LineValue, MalformedValuesGiveTheirReason) {
  const struct {
    const char* Text;
    const char* Reason;
  } cases[] = {
      {"modem:/dev/ttyS0", "unknown line 'modem:/dev/ttyS0'"},
      {"", "unknown line ''"},
      {"tcp-listen:2323", "tcp-listen needs HOST:PORT"},
      {"tcp-listen::2323", "tcp-listen needs HOST:PORT"},
      {"tcp-connect:host:", "tcp-connect needs HOST:PORT"},
      {"tcp-connect:[::1:23", "tcp-connect needs HOST:PORT"},
      {"tcp-listen:_::1]:23", "tcp-listen needs HOST:PORT"},
      {"tcp-listen:[[::1]:23", "tcp-listen needs HOST:PORT"},
      {"tcp-listen:[h]:a:23", "tcp-listen needs HOST:PORT"},
      {"tcp-listen:host:99999", "the port must be from 1 to 65535 (or a service name)"},
      {"tcp-listen:host:0", "the port must be from 1 to 65535 (or a service name)"},
      {"tcp-connect:host:23x", "the port must be from 1 to 65535 (or a service name)"},
      {"fd:", "fd needs a descriptor number"},
      {"fd: 3", "fd needs a descriptor number"},
      {"fd:0x3", "fd needs a descriptor number"},
      {"fd:3x", "fd needs a descriptor number"},
      {"fd:-1", "fd needs a descriptor number"},
      {"stdio:", "stdio takes no argument"},
      {"serial:", "serial needs a device"},
      {"pty:", "pty needs a path"},
      {"stdio,base=0x10000", "base must be an address from 0x1 to 0xFFF8"},
      {"stdio,base=0", "base must be an address from 0x1 to 0xFFF8"},
      {"stdio,base=3F8", "base must be an address from 0x1 to 0xFFF8"},
      {"stdio,irq=16", "irq must be 0 to 15"},
      {"stdio,irq=0x3", "irq must be 0 to 15"},
      {"stdio,irq=+3", "irq must be 0 to 15"},
      {"stdio,base=0x-1", "base must be an address from 0x1 to 0xFFF8"},
      {"stdio,irq=", "irq must be 0 to 15"},
      {"stdio,uart=16550A", "uart must be 8250b, 16450, 16550 or 16550a"},
      {"stdio,base", "unknown option 'base'"},
      {"stdio,telnet=yes", "unknown option 'telnet=yes'"},
      {"stdio,", "unknown option ''"},
      {"stdio,,utf8", "unknown option ''"},
      {"stdio,utf8=no", "unknown option 'utf8=no'"},
      {"fd:5,telnet,websocket", "telnet, websocket, rlogin and ssh exclude each other"},
      {"fd:5,rlogin,telnet", "telnet, websocket, rlogin and ssh exclude each other"},
      {"fd:5,ssh,rlogin", "telnet, websocket, rlogin and ssh exclude each other"},
      {"fd:5,websocket,ssh", "telnet, websocket, rlogin and ssh exclude each other"},
  };
  for (const auto& c : cases) {
    LineValue value;
    std::string reason;
    // An EXPECT, so one value wrongly accepted does not hide the rest of the table; its reason
    // would then stay empty and fail the next check too.
    EXPECT_FALSE(ParseLineValue(c.Text, 0, value, reason)) << c.Text;
    EXPECT_EQ(reason, c.Reason) << c.Text;
  }
}

// What the formatter writes the parser reads back the same, on every port:
// the value a launcher or the door server writes is the one the door reads.
TEST(LineValue, TheFormatterWritesWhatTheParserReads) {
  // These are already in the formatter's own form: options in its order, addresses in upper-case
  // hexadecimal, no default spelled out. A new entry must keep to this, or the exact comparison
  // for COM2 fails even though the value reads back well.
  const char* const values[] = {
      "stdio",
      "fd:5,telnet,utf8=auto",
      "fd:7,rlogin,utf8",
      "fd:8,ssh",
      "fd:9,websocket,utf8",
      "tcp-listen:0.0.0.0:2323,telnet",
      "tcp-listen:[::1]:23,utf8",
      "tcp-connect:127.0.0.1:5000",
      "serial:/dev/ttyS0,uart=16450,base=0x3E8,irq=5,telnet,utf8",
      "pty:/tmp/node1,uart=8250b",
  };
  for (int com = 0; com < 8; ++com) {
    for (const char* text : values) {
      LineValue value;
      std::string reason;
      ASSERT_TRUE(ParseLineValue(text, com, value, reason)) << text << ": " << reason;
      const std::string written = FormatLineValue(value, com);
      // Elsewhere the text may rightly differ: on COM3 the serial value loses base=0x3E8, which is
      // that port's own, and becomes "serial:/dev/ttyS0,uart=16450,irq=5,telnet,utf8".
      if (com == 1) {
        EXPECT_EQ(written, text);  // none names COM2's own base or IRQ
      }
      LineValue again;
      ASSERT_TRUE(ParseLineValue(written, com, again, reason)) << written << ": " << reason;
      // The description stands in for comparing the kind, descriptor, path, filters and character
      // set one by one.
      EXPECT_EQ(DescribeLineValue(again), DescribeLineValue(value)) << written;
      // Base, IRQ and UART type need this comparison, because the description does not show them.
      // Text is left out on purpose: it holds each value as written, and the two spellings may
      // differ.
      EXPECT_EQ(std::tie(again.Base, again.Irq, again.Uart, again.Login, again.Host, again.Port),
                std::tie(value.Base, value.Irq, value.Uart, value.Login, value.Host, value.Port))
          << written;
    }
  }
}

}  // namespace
}  // namespace host

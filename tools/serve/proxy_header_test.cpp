/*
 * Feeds ReadProxyHeader whole, cut and malformed headers of both versions and checks the state,
 * address, port, length and refusal text. The version 2 blocks are built byte by byte as
 * constants, which both tests use or vary. Since the reader keeps nothing between calls, a header
 * arriving in pieces is imitated by calling it anew with longer and longer beginnings of the same
 * bytes.
 */
#include "tools/serve/proxy_header.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace serve {
namespace {

// The s suffix keeps the literal's full length; without it the string would end at the NUL after
// four bytes. The parts below that hold \x00 need it for the same reason.
const std::string Signature = "\r\n\r\n\0\r\nQUIT\n"s;

// A version 2 block as HAProxy's send-proxy-v2 writes it: PROXY over TCP
// and IPv4 (0x21 0x11), 12 bytes of addresses and ports.
const std::string V2Tcp4 = Signature + "\x21\x11\x00\x0c"s + "\xc0\x00\x02\x07"s + "\x0a\x00\x00\x01"s +
                           "\xd4\x31"s + "\x00\x17"s;
// IPv6 (0x21), 36 bytes of addresses and ports, then a TLV (type 0x04, NOOP).
const std::string V2Tcp6 = Signature + "\x21\x21\x00\x28"s + "\x20\x01\x0d\xb8"s + std::string(11, '\0') + "\x07"s +
                           std::string(15, '\0') + "\x01"s + "\x01\xbb"s + "\x00\x17"s + "\x04\x00\x01\x00"s;
// A health check: LOCAL, no addresses.
const std::string V2Local = Signature + "\x20\x00\x00\x00"s;

// The TCP6 block announces 0x28 = 40 bytes, 36 of addresses and ports and 4 of TLV, so its Used
// must be 16 + 40 = 56. The UNKNOWN row with addresses shows that they are skipped and not
// reported.
TEST(ProxyHeader, EachVersionGivesTheCallersAddressAndLength) {
  struct Case {
    const char* What;
    std::string Header;
    std::string Host, Port;
  } cases[] = {
      {"v1 TCP4", "PROXY TCP4 192.0.2.7 10.0.0.1 54321 23\r\n", "192.0.2.7", "54321"},
      {"v1 TCP6", "PROXY TCP6 2001:db8::7 ::1 443 2323\r\n", "2001:db8::7", "443"},
      {"v1 TCP6, a mapped IPv4 address", "PROXY TCP6 ::ffff:192.0.2.9 ::1 1 2\r\n", "192.0.2.9", "1"},
      {"v1 UNKNOWN", "PROXY UNKNOWN ffff::1 ffff::2 1 2\r\n", "", ""},
      {"v1 UNKNOWN alone", "PROXY UNKNOWN\r\n", "", ""},
      {"v2 TCP4", V2Tcp4, "192.0.2.7", "54321"},
      {"v2 TCP6 with a TLV", V2Tcp6, "2001:db8::7", "443"},
      {"v2 LOCAL", V2Local, "", ""},
      {"v2 Unix-domain", Signature + "\x21\x31\x00\xd8"s + std::string(216, 'u'), "", ""},
  };
  for (const Case& c : cases) {
    // The extra word stands for the caller's first bytes: Used must stop before it, or they would
    // be lost with the header.
    const std::string wire = c.Header + "typed";
    const ProxyHeader h = ReadProxyHeader(wire);
    // Stops the test here, as the host, port and length mean nothing unless the header is
    // Complete.
    ASSERT_EQ(h.State, ProxyState::Complete) << c.What << ": " << h.Reason;
    EXPECT_EQ(h.Host, c.Host) << c.What;
    EXPECT_EQ(h.Port, c.Port) << c.What;
    EXPECT_EQ(h.Used, c.Header.size()) << c.What;
    // No proper beginning, from the empty one to all but the last byte, may be refused or taken as
    // complete.
    for (size_t cut = 0; cut < c.Header.size(); ++cut)
      ASSERT_EQ(ReadProxyHeader(wire.substr(0, cut)).State, ProxyState::Incomplete) << c.What << " cut at " << cut;
  }
}

// Several rows hold no complete header and must still be refused: "\r\n\r\nx" leaves the signature
// at its fifth byte, the \x01 spoils a line with no CR LF yet, and the length 0xffff is too much
// from the head alone. "PROXY " and 101 more bytes are exactly 107, the first size at which a line
// without an end is over-long.
TEST(ProxyHeader, BadOnesAreRefusedWithAReason) {
  std::string v2 = V2Tcp4;
  struct Case {
    std::string Wire;
    std::string Reason;
  } cases[] = {
      {"GET / HTTP/1.1\r\n", "no PROXY header"},
      {"\r\n\r\nx", "no PROXY header"},
      {"PROXY TCP4 192.0.2.7 10.0.0.1 54321\r\n", "malformed PROXY line"},
      {"PROXY TCP4 192.0.2.7 10.0.0.1 54321 23 more\r\n", "malformed PROXY line"},
      {"PROXY TCP4 2001:db8::7 10.0.0.1 1 2\r\n", "malformed PROXY line"},
      {"PROXY TCP4 192.0.2.7  10.0.0.1 1 2\r\n", "malformed PROXY line"},
      {"PROXY TCP4 192.0.2.7 10.0.0.1 65536 2\r\n", "malformed PROXY line"},
      {"PROXY TCP4 192.0.2.7 10.0.0.1 01 2\r\n", "malformed PROXY line"},
      {"PROXY TCP4 ::::::: 10.0.0.1 1 2\r\n", "malformed PROXY line"},
      {"PROXY TCP4 1.2.3.4\x01", "malformed PROXY line"},
      {"PROXY UDP4 192.0.2.7 10.0.0.1 1 2\r\n", "malformed PROXY line"},
      {"PROXY " + std::string(101, 'x'), "over-long PROXY line"},
      {Signature + "\x11\x11\x00\x0c"s, "PROXY header of an unknown version"},
      {Signature + "\x22\x11\x00\x0c"s, "PROXY header with an unknown command"},
      {Signature + "\x21\x41\x00\x0c"s, "PROXY header with an unknown address family"},
      {Signature + "\x21\x11\xff\xff"s, "over-long PROXY header"},
      {Signature + "\x21\x11\x00\x04"s + "abcd", "PROXY header shorter than its addresses"},
  };
  for (const Case& c : cases) {
    const ProxyHeader h = ReadProxyHeader(c.Wire);
    EXPECT_EQ(h.State, ProxyState::Refused) << c.Reason << ": " << c.Wire;
    EXPECT_EQ(h.Reason, c.Reason) << c.Wire;
  }
}

}  // namespace
}  // namespace serve

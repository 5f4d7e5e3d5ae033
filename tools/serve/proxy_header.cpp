// Reading the PROXY protocol's two versions.
#include "tools/serve/proxy_header.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "tools/serve/peer.h"

namespace serve {
namespace {

constexpr std::string_view LinePrefix = "PROXY ";
// The length is spelled out because the signature holds a NUL, where a view made from the bare
// literal would end after four bytes.
constexpr std::string_view Signature("\r\n\r\n\0\r\nQUIT\n", 12);
constexpr size_t BlockHeadBytes = 16;

ProxyHeader Refuse(std::string reason) {
  ProxyHeader h;
  h.State = ProxyState::Refused;
  h.Reason = std::move(reason);
  return h;
}

ProxyHeader Complete(std::string host, std::string port, size_t used) {
  ProxyHeader h;
  h.State = ProxyState::Complete;
  h.Host = std::move(host);
  h.Port = std::move(port);
  h.Used = used;
  return h;
}

// A port as version 1 writes it: 1 to 5 digits, at most 65535.
bool ValidPort(std::string_view text) {
  // "0" passes but "01" does not. Five digits at most keep the sum below at 99999 or less, so it
  // cannot overflow.
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

// Only the line's first MaxProxyLineBytes are looked at, so that every
// cut of the bytes gives the same answer as the whole.
ProxyHeader ReadLine(std::string_view received) {
  const std::string_view window = received.substr(0, std::min(received.size(), MaxProxyLineBytes));
  const size_t end = window.find("\r\n");
  const std::string_view line = window.substr(0, end == std::string_view::npos ? window.size() : end);
  for (size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    // A CR that is the last byte so far may be the first half of the CR LF, so it is let through
    // until more arrives. A CR followed by anything but LF is refused.
    const bool lastCr = c == '\r' && end == std::string_view::npos && at + 1 == window.size();
    if (!lastCr && (c < 0x20 || c > 0x7e)) return Refuse("malformed PROXY line");
  }
  // The longest legal line fits the window with its CR LF, so a full window without one can never
  // become valid; a shorter one waits for more.
  if (end == std::string_view::npos)
    return window.size() == MaxProxyLineBytes ? Refuse("over-long PROXY line") : ProxyHeader{};
  std::string_view rest = received.substr(LinePrefix.size(), end - LinePrefix.size());
  std::array<std::string_view, 5> fields;
  size_t count = 0;
  // Splits at single spaces. Two in a row make an empty field and push the last word out of the
  // five, so `rest` is not empty and the line is refused below.
  while (count < fields.size() && !rest.empty()) {
    const size_t space = rest.find(' ');
    fields[count++] = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  if (count >= 1 && fields[0] == "UNKNOWN") return Complete("", "", end + 2);  // the rest is to be ignored
  if (count != 5 || !rest.empty() || (fields[0] != "TCP4" && fields[0] != "TCP6"))
    return Refuse("malformed PROXY line");
  in6_addr address6;
  in_addr address4;
  const std::string source(fields[1]), destination(fields[2]);
  const bool four = fields[0] == "TCP4";
  const bool good = four ? inet_pton(AF_INET, source.c_str(), &address4) == 1 &&
                               inet_pton(AF_INET, destination.c_str(), &address4) == 1
                         : inet_pton(AF_INET6, source.c_str(), &address6) == 1 &&
                               inet_pton(AF_INET6, destination.c_str(), &address6) == 1;
  if (!good || !ValidPort(fields[3]) || !ValidPort(fields[4])) return Refuse("malformed PROXY line");
  // ValidAddress rewrites the source, so a mapped IPv4 address is reported in its IPv4 form.
  return Complete(ValidAddress(source), std::string(fields[3]), end + 2);
}

std::string Text(const uint8_t* address, int family) {
  char shown[INET6_ADDRSTRLEN];
  const char* made = inet_ntop(family, address, shown, sizeof shown);
  return made ? ValidAddress(made) : "";
}

// The port comes high byte first: 0xd4 0x31 is 212 * 256 + 49 = 54321.
std::string PortText(const uint8_t* bytes) { return std::to_string(bytes[0] << 8 | bytes[1]); }

ProxyHeader ReadBlock(std::string_view received) {
  // After the 12 signature bytes come version and command (byte 12, four bits each), family and
  // transport (byte 13), and the length of what follows (bytes 14 and 15).
  if (received.size() < BlockHeadBytes) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(received.data());
  if (bytes[12] >> 4 != 2) return Refuse("PROXY header of an unknown version");
  const size_t length = static_cast<size_t>(bytes[14] << 8 | bytes[15]);
  // Decided from the head alone, so that a block announcing 65535 bytes is refused at once and not
  // waited for. The largest length taken is 1024 - 16 = 1008.
  if (BlockHeadBytes + length > MaxProxyHeaderBytes) return Refuse("over-long PROXY header");
  const size_t command = bytes[12] & 0x0f, family = bytes[13] >> 4, transport = bytes[13] & 0x0f;
  if (command > 1) return Refuse("PROXY header with an unknown command");
  if (family > 3 || transport > 2) return Refuse("PROXY header with an unknown address family");
  // The checks above read only the head; from here on the whole block must be there.
  if (received.size() < BlockHeadBytes + length) return {};
  const size_t used = BlockHeadBytes + length;
  const uint8_t* block = bytes + BlockHeadBytes;
  // LOCAL (a health check) and an unspecified or Unix-domain family carry
  // no internet address; what follows the addresses (TLVs) is not needed.
  if (command == 0 || family == 0 || family == 3) return Complete("", "", used);
  // Two 4-byte addresses and two 2-byte ports make 12, with the source port at 8. A longer block
  // is fine, and `used` covers the extra bytes.
  if (family == 1 && length >= 12) return Complete(Text(block, AF_INET), PortText(block + 8), used);
  // Two 16-byte addresses and the ports make 36, with the source port at 32.
  if (family == 2 && length >= 36) return Complete(Text(block, AF_INET6), PortText(block + 32), used);
  return Refuse("PROXY header shorter than its addresses");
}

}  // namespace

ProxyHeader ReadProxyHeader(std::string_view received) {
  if (received.empty()) return {};
  // Compares only as many bytes as have arrived, so a cut signature reaches ReadBlock and stays
  // Incomplete there. The two openings differ in their first byte, so one byte settles the
  // version.
  const size_t seen = std::min(received.size(), Signature.size());
  if (received.substr(0, seen) == Signature.substr(0, seen)) return ReadBlock(received);
  const size_t prefix = std::min(received.size(), LinePrefix.size());
  if (received.substr(0, prefix) != LinePrefix.substr(0, prefix)) return Refuse("no PROXY header");
  // ReadLine relies on the prefix being present: it subtracts its length from the place of the CR
  // LF.
  return received.size() <= LinePrefix.size() ? ProxyHeader{} : ReadLine(received);
}

}  // namespace serve

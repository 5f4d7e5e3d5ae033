// HTTP requests and the WebSocket handshake at the door server.
#include "tools/serve/web_http.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <cctype>

#include "tools/serve/peer.h"
#include "tools/serve/web_files.h"

namespace serve {
namespace {

// Fixed by the WebSocket protocol: any other value gives an accept key that browsers reject.
constexpr const char* WebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast matters because std::tolower is undefined for negative values, which bytes over 0x7F
  // may be as plain char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The characters HTTP allows in a method or header name; space, colon and control bytes are not
// among them.
bool TokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), TokenChar); }

// Whether a comma-separated header value lists `token` (any case).
bool ListsToken(const std::string* value, std::string_view token) {
  if (!value) return false;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    // Only the header's side is lowered, so token must be given in lower case. For "keep-alive,
    // Upgrade" the first piece fails, and the second is trimmed and lowered to "upgrade", which
    // matches.
    if (Lower(Trim(rest.substr(0, comma))) == token) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// A key is 16 bytes in base64: 22 characters and two of padding, 24 in all. The length check at
// the end is still needed, since 24 characters without padding decode to 18 bytes, which is also
// what the buffer holds.
bool ValidKey(const std::string& key) {
  if (key.size() != 24) return false;
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  uint8_t decoded[BASE64_DECODE_LENGTH(24)];
  size_t length = sizeof decoded;
  return base64_decode_update(&ctx, &length, decoded, key.size(), key.data()) && base64_decode_final(&ctx) &&
         length == 16;
}

// The request's Origin is the page's own (scheme http or https, authority
// the request's Host) or one of `origins`; a request without Origin comes
// from no web page at all.
bool OriginAllowed(const HttpRequest& request, const std::vector<std::string>& origins) {
  const std::string* origin = FindHeader(request, "origin");
  if (!origin) return true;
  const std::string lower = Lower(*origin);
  for (const std::string& allowed : origins)
    if (Lower(allowed) == lower) return true;
  const std::string* host = FindHeader(request, "host");
  // Without a Host there is nothing to compare with, so only the listed origins pass.
  if (!host) return false;
  for (const char* scheme : {"http://", "https://"})
    if (lower == scheme + Lower(*host)) return true;
  return false;
}

WebAnswer Refuse(int status, std::string reason, std::string_view extraHeaders = "") {
  WebAnswer answer;
  answer.Reason = std::move(reason);
  // The body is made from answer.Reason because reason has already been moved from.
  answer.Response = HttpResponse(status, "text/plain; charset=utf-8", answer.Reason + "\n", extraHeaders);
  return answer;
}

WebAnswer Handshake(const HttpRequest& request, const std::vector<std::string>& origins) {
  if (!ListsToken(FindHeader(request, "upgrade"), "websocket") || !ListsToken(FindHeader(request, "connection"), "upgrade"))
    return Refuse(400, "not a WebSocket handshake");
  // The version is looked at before the key, so a client of another version gets the 426 that
  // names the supported one, whatever its key looks like.
  const std::string* version = FindHeader(request, "sec-websocket-version");
  if (!version || *version != "13")
    return Refuse(426, "WebSocket version " + (version ? *version : std::string("none")) + " is not 13",
                  "Sec-WebSocket-Version: 13\r\n");
  const std::string* key = FindHeader(request, "sec-websocket-key");
  if (!key || !ValidKey(*key)) return Refuse(400, "a malformed Sec-WebSocket-Key");
  // OriginAllowed is false only when there is an Origin header, so the pointer followed here is
  // not null. The cut to 100 characters bounds what a request can put into the reason.
  if (!OriginAllowed(request, origins))
    return Refuse(403, "a foreign origin " + FindHeader(request, "origin")->substr(0, 100));
  WebAnswer answer;
  answer.Kind = WebAnswerKind::Upgrade;
  // Written out by hand because HttpResponse would add a body length and Connection: close, while
  // this connection goes on as a WebSocket.
  answer.Response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " + WebSocketAccept(*key) + "\r\n\r\n";
  return answer;
}

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
  }
  return "Error";
}

}  // namespace

// Compares exactly, so lowerName must be lower case, as ReadHttpRequest stores the names. The
// first of several equal headers is found. The pointer leads into request and is valid only as
// long as its headers are unchanged.
const std::string* FindHeader(const HttpRequest& request, std::string_view lowerName) {
  for (const auto& [name, value] : request.Headers)
    if (name == lowerName) return &value;
  return nullptr;
}

// Parses from the start on each call, so received must hold everything since the request began;
// after Incomplete, call again with more appended. On Ready, used is the header's length including
// the blank line, and bytes beyond it are not part of the header. TooLong and Bad set reason.
RequestState ReadHttpRequest(std::string_view received, HttpRequest& request, size_t& used, std::string& reason) {
  const size_t end = received.find("\r\n\r\n");
  // Until the blank line comes, everything received counts as header, so a request that never ends
  // still meets the size bound.
  const size_t length = end == std::string_view::npos ? received.size() : end + 4;
  if (length > MaxRequestBytes) {
    reason = "a request header over " + std::to_string(MaxRequestBytes) + " bytes";
    return RequestState::TooLong;
  }
  // Runs before the header is complete, so a client speaking another protocol is refused at once:
  // a TLS handshake, for instance, begins with byte 0x16.
  for (char c : received.substr(0, length)) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t') {
      reason = "control bytes in the request";
      return RequestState::Bad;
    }
  }
  if (end == std::string_view::npos) return RequestState::Incomplete;
  request = HttpRequest{};
  // Keeps the CRLF of the last line, so nextLine finds an end for each line while rest is not
  // empty. Without it eol would be npos, and eol + 2 would wrap round to 1.
  std::string_view rest = received.substr(0, end + 2);
  auto nextLine = [&rest] {
    const size_t eol = rest.find("\r\n");
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol + 2);
    return line;
  };
  const std::string_view requestLine = nextLine();
  const size_t space1 = requestLine.find(' ');
  // With no first space the search starts at npos and finds nothing; npos + 1 would wrap to 0 and
  // search from the start.
  const size_t space2 = requestLine.find(' ', space1 == std::string_view::npos ? space1 : space1 + 1);
  const std::string_view version = space2 == std::string_view::npos ? "" : requestLine.substr(space2 + 1);
  // The test for a second space must come first: it also ensures that there is a character at
  // space1 + 1. A further space ends up in version, which then matches neither string.
  if (space2 == std::string_view::npos || !IsToken(requestLine.substr(0, space1)) ||
      requestLine[space1 + 1] != '/' || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    reason = "a malformed request line";
    return RequestState::Bad;
  }
  request.Method = requestLine.substr(0, space1);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 6 - 3 - 1 = 2 characters from
  // 4: "/a".
  request.Target = requestLine.substr(space1 + 1, space2 - space1 - 1);
  while (!rest.empty()) {
    const std::string_view line = nextLine();
    const size_t colon = line.find(':');
    // A continuation line starting with a blank, or a blank before the colon, fails IsToken. A
    // header arriving when MaxRequestHeaders are stored is refused.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)) ||
        request.Headers.size() == MaxRequestHeaders) {
      reason = request.Headers.size() == MaxRequestHeaders ? "over " + std::to_string(MaxRequestHeaders) + " headers"
                                                           : "a malformed header line";
      return RequestState::Bad;
    }
    request.Headers.emplace_back(Lower(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  used = end + 4;
  return RequestState::Ready;
}

std::string WebSocketAccept(std::string_view key) {
  // The key is hashed as the text received, not as the 16 bytes it stands for.
  const std::string text = std::string(key) + WebSocketGuid;
  sha1_ctx sha;
  sha1_init(&sha);
  sha1_update(&sha, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&sha, sizeof digest, digest);
  char encoded[BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE) + 1] = {};
  base64_encode_raw(encoded, sizeof digest, digest);
  // base64_encode_raw writes no terminator, so the length is given: 20 digest bytes make 28
  // characters.
  return std::string(encoded, BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE));
}

WebAnswer AnswerWebRequest(const HttpRequest& request, const std::vector<std::string>& origins) {
  if (request.Method != "GET") return Refuse(405, "a " + request.Method + " request", "Allow: GET\r\n");
  // The query is dropped, so "/quorla.js?v=2" finds "/quorla.js". With no '?' find gives npos and
  // substr takes the whole target.
  const std::string path = request.Target.substr(0, request.Target.find('?'));
  if (path == WebSocketPath) return Handshake(request, origins);
  // The path is only compared with the table and never becomes a file name. The answer carries the
  // file's name and type; its Response is not filled in here.
  for (const PageFile& file : PageFiles) {
    if (path != file.Path) continue;
    WebAnswer answer;
    answer.Kind = WebAnswerKind::File;
    answer.File = file.File;
    answer.ContentType = file.ContentType;
    return answer;
  }
  // Browsers ask for an icon on each visit: there is none, and that is no
  // refusal worth a log line.
  if (path == "/favicon.ico") {
    WebAnswer answer;
    answer.Response = HttpResponse(404, "text/plain; charset=utf-8", "no icon\n");
    return answer;
  }
  return Refuse(404, "no page at " + path.substr(0, 64));
}

// extraHeaders goes in as it stands, so each line in it must end with CRLF. Content-Length counts
// the body's bytes, and Connection: close tells the client that no second request is served.
std::string HttpResponse(int status, std::string_view contentType, std::string_view body, std::string_view extraHeaders) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
  response += "Content-Type: " + std::string(contentType) + "\r\n";
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += "Cache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n";
  response += "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'\r\n";
  response += extraHeaders;
  response += "Connection: close\r\n\r\n";
  response += body;
  return response;
}

std::string CallerAddress(const HttpRequest& request, const std::string& peerHost,
                          const std::vector<std::string>& trustedProxies) {
  // Anyone can send X-Forwarded-For, so it counts only when the connection itself comes from a
  // listed proxy. The comparison is textual: the list must spell an address as peerHost does.
  if (std::find(trustedProxies.begin(), trustedProxies.end(), peerHost) == trustedProxies.end()) return peerHost;
  const std::string* forwarded = FindHeader(request, "x-forwarded-for");
  if (!forwarded) return peerHost;
  // A proxy appends the address it saw, so the last entry is its own word and earlier ones may be
  // the caller's invention: "a, b" gives "b". When that entry is no valid address, the proxy's own
  // is used.
  const size_t comma = forwarded->rfind(',');
  const std::string_view last = Trim(std::string_view(*forwarded).substr(comma == std::string::npos ? 0 : comma + 1));
  const std::string address = ValidAddress(last);
  return address.empty() ? peerHost : address;
}

}  // namespace serve

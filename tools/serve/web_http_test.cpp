/*
 * Feeds literal request texts to the reader, the answerer and the address picker, and compares
 * their results exactly, down to the wording of the log reasons. Most handshake cases start from
 * one builder whose parts can be replaced, so that a case differs from a good request in the point
 * it tests. The texts then pass through the reader before the answerer sees them, as a caller's
 * bytes would. No socket or page directory is needed, since the functions under test work on
 * strings alone.
 */
#include "tools/serve/web_http.h"

#include <gtest/gtest.h>

#include <string>

namespace serve {
namespace {

// 24 base64 characters with two pads stand for 16 bytes, the length a handshake key must have.
constexpr const char* Key = "dGhlIHNhbXBsZSBub25jZQ==";

// The version header is left out on purpose: a case gives it, alters it or omits it through
// `extra`. Each header in `extra` must end in its own CRLF, because the blank line that ends the
// request is added right behind it. The default origin names the same host and port as the Host
// header.
std::string Handshake(const std::string& extra, const std::string& key = Key,
                      const std::string& origin = "http://bbs.example:8080") {
  return "GET /line HTTP/1.1\r\nHost: bbs.example:8080\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
         "Sec-WebSocket-Key: " + key + "\r\nOrigin: " + origin + "\r\n" + extra + "\r\n";
}

// For texts that are one whole request and nothing more: `used` must equal the text's length. The
// checks are EXPECT, as gtest's ASSERT macros cannot return from a function that gives back a
// value.
WebAnswer Answer(const std::string& text, const std::vector<std::string>& origins = {}) {
  HttpRequest request;
  size_t used = 0;
  std::string reason;
  EXPECT_EQ(ReadHttpRequest(text, request, used, reason), RequestState::Ready) << reason;
  EXPECT_EQ(used, text.size());
  return AnswerWebRequest(request, origins);
}

// "HTTP/1.1 " is 9 characters, so the three digits at 9 are the status: "HTTP/1.1 426 ..." gives
// 426. Only for answers that carry a Response; on an empty one substr throws.
int Status(const WebAnswer& answer) { return std::stoi(answer.Response.substr(9, 3)); }

TEST(WebHttp, AcceptKeyIsTheSha1OfKeyAndGuid) {
  EXPECT_EQ(WebSocketAccept(Key), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebHttp, UpgradesAWellFormedHandshakeFromThePagesOwnOrigin) {
  // Scheme and host are compared without regard to case, and https counts as the page's own origin
  // as well as http.
  const std::string secure = Handshake("Sec-WebSocket-Version: 13\r\n", Key, "HTTPS://BBS.example:8080");
  for (const std::string& request : {Handshake("Sec-WebSocket-Version: 13\r\n"), secure}) {
    WebAnswer answer = Answer(request);
    ASSERT_EQ(answer.Kind, WebAnswerKind::Upgrade) << answer.Reason;
    EXPECT_EQ(answer.Response,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
  }
  // This origin is not the request's host, so only its place in the list lets it through.
  EXPECT_EQ(Answer(Handshake("Sec-WebSocket-Version: 13\r\n", Key, "https://door.example"), {"https://door.example"}).Kind,
            WebAnswerKind::Upgrade);
}

TEST(WebHttp, RefusesBadHandshakesWithAStatusAndAReason) {
  const std::string v13 = "Sec-WebSocket-Version: 13\r\n";
  // The first case lacks the Upgrade header as well as the key, and the missing handshake is what
  // gets reported. The last two keys have the right 24 characters but fail on a character outside
  // base64 and on a length of 18 bytes. The origin that merely begins with the page's host shows
  // that a prefix match is not enough.
  const struct {
    std::string Request;
    int Status;
    const char* Reason;
  } cases[] = {
      {"GET /line HTTP/1.1\r\nHost: a\r\nSec-WebSocket-Version: 13\r\n\r\n", 400, "not a WebSocket handshake"},
      {Handshake(""), 426, "WebSocket version none is not 13"},
      {Handshake("Sec-WebSocket-Version: 8\r\n"), 426, "WebSocket version 8 is not 13"},
      {Handshake(v13, "short"), 400, "a malformed Sec-WebSocket-Key"},
      {Handshake(v13, "dGhlIHNhbXBsZSBub25jZQ=!"), 400, "a malformed Sec-WebSocket-Key"},
      {Handshake(v13, "dGhlIHNhbXBsZSBub25jZXh4"), 400, "a malformed Sec-WebSocket-Key"},  // 18 bytes
      {Handshake(v13, Key, "http://evil.example"), 403, "a foreign origin http://evil.example"},
      {Handshake(v13, Key, "http://bbs.example:8080.evil.example"), 403,
       "a foreign origin http://bbs.example:8080.evil.example"},
      {Handshake(v13, Key, "null"), 403, "a foreign origin null"},
      {"POST / HTTP/1.1\r\nHost: a\r\n\r\n", 405, "a POST request"},
      {"GET /../etc/passwd HTTP/1.1\r\n\r\n", 404, "no page at /../etc/passwd"},
  };
  for (const auto& c : cases) {
    WebAnswer answer = Answer(c.Request);
    EXPECT_EQ(answer.Kind, WebAnswerKind::Refused) << c.Reason;
    EXPECT_EQ(answer.Reason, c.Reason);
    EXPECT_EQ(Status(answer), c.Status) << c.Reason;
  }
}

TEST(WebHttp, ServesOnlyThePagesFiles) {
  // The query is dropped before the path is looked up, so "/?x=1" is the index too.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "index.html"}, {"/?x=1", "index.html"}, {"/xterm.js", "xterm.js"}, {"/xterm.css", "xterm.css"},
      {"/quorla.js", "quorla.js"}, {"/quorla.css", "quorla.css"}};
  for (const auto& [path, file] : cases) {
    WebAnswer answer = Answer(std::string("GET ") + path + " HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(answer.Kind, WebAnswerKind::File);
    EXPECT_EQ(answer.File, file);
  }
}

TEST(WebHttp, ReadsRequestsWithinBounds) {
  // The telnet bytes are Bad although no line has ended yet: such a caller is told at once instead
  // of being waited for. The overlong header has no end either, and is TooLong rather than
  // Incomplete.
  const struct {
    std::string Text;
    RequestState State;
    const char* Reason;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n", RequestState::Incomplete, ""},
      {"GET / HTTP/1.1\r\nX: " + std::string(MaxRequestBytes, 'x'), RequestState::TooLong,
       "a request header over 8192 bytes"},
      {"\xFF\xFB\x01", RequestState::Bad, "control bytes in the request"},  // a telnet client
      {"GET / HTTP/1.1\r\nX: \x01\r\n\r\n", RequestState::Bad, "control bytes in the request"},
      {"GET /\r\n\r\n", RequestState::Bad, "a malformed request line"},
      {"GET / HTTP/2\r\n\r\n", RequestState::Bad, "a malformed request line"},
      {"GET x HTTP/1.1\r\n\r\n", RequestState::Bad, "a malformed request line"},
      {"GET / HTTP/1.1\r\n folded\r\n\r\n", RequestState::Bad, "a malformed header line"},
      {"GET / HTTP/1.1\r\nno colon\r\n\r\n", RequestState::Bad, "a malformed header line"},
      {[] {
         std::string many = "GET / HTTP/1.1\r\n";
         // `<=` makes 65 headers, one over the bound. They come to 408 bytes in all, far below the
         // byte limit, so it is the count that refuses them.
         for (size_t i = 0; i <= MaxRequestHeaders; ++i) many += "X: y\r\n";
         return many + "\r\n";
       }(),
       RequestState::Bad, "over 64 headers"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    size_t used = 0;
    std::string reason;
    EXPECT_EQ(ReadHttpRequest(c.Text, request, used, reason), c.State) << c.Reason;
    EXPECT_EQ(reason, c.Reason);
  }
}

TEST(WebHttp, ForwardedForCountsOnlyFromATrustedProxy) {
  HttpRequest request;
  // The name is in lower case because the reader stores names so and the lookup expects it.
  request.Headers = {{"x-forwarded-for", "10.0.0.9, 203.0.113.7"}};
  // The last address is the one the trusted proxy added; those before it may be whatever the
  // caller sent.
  EXPECT_EQ(CallerAddress(request, "127.0.0.1", {"127.0.0.1"}), "203.0.113.7");
  EXPECT_EQ(CallerAddress(request, "192.0.2.1", {"127.0.0.1"}), "192.0.2.1");
  // Only a valid address counts, written as the peer lookup writes one.
  for (const char* bad : {"<script>", "::::::::", "1.2.3", "1.2.3.4.5", "999.1.1.1", "fe80::1%eth0", "", "::g"}) {
    // A bad last entry falls back to the peer, never to the valid address before it.
    request.Headers = {{"x-forwarded-for", std::string("10.0.0.9, ") + bad}};
    EXPECT_EQ(CallerAddress(request, "127.0.0.1", {"127.0.0.1"}), "127.0.0.1") << bad;
  }
  // Addresses come out in one form, so a caller is logged alike however the proxy wrote it: lower
  // case, zeros shortened, and an IPv4 address mapped into IPv6 as plain IPv4.
  for (const auto& [given, counted] : {std::pair{"2001:DB8:0:0::7", "2001:db8::7"}, {"::ffff:10.0.0.5", "10.0.0.5"}}) {
    request.Headers = {{"x-forwarded-for", given}};
    EXPECT_EQ(CallerAddress(request, "127.0.0.1", {"127.0.0.1"}), counted) << given;
  }
}

}  // namespace
}  // namespace serve

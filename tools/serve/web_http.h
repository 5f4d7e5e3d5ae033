// The door server's web end, as pure functions: a caller's HTTP request read
// from what has come so far (bounded), and its answer: one of the page's
// files, the WebSocket handshake (its key, version and Origin checked), or a
// refusal with its status and the reason for the log.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace serve {

constexpr size_t MaxRequestBytes = 8192;  // the request line and all headers
constexpr size_t MaxRequestHeaders = 64;
// Where the page opens its WebSocket.
constexpr const char* WebSocketPath = "/line";

struct HttpRequest {
  std::string Method;
  std::string Target;
  std::vector<std::pair<std::string, std::string>> Headers;  // names in lower case
};

// The header's value (the first of that name), or nullptr.
const std::string* FindHeader(const HttpRequest& request, std::string_view lowerName);

enum class RequestState { Incomplete, Ready, Bad, TooLong };

// Reads the request from `received`: Ready with `used` the bytes through the
// blank line, Bad or TooLong with the reason, or Incomplete.
RequestState ReadHttpRequest(std::string_view received, HttpRequest& request, size_t& used, std::string& reason);

// Sec-WebSocket-Accept for a Sec-WebSocket-Key.
std::string WebSocketAccept(std::string_view key);

enum class WebAnswerKind { File, Upgrade, Refused };

struct WebAnswer {
  WebAnswerKind Kind = WebAnswerKind::Refused;
  std::string Response;  // Upgrade, Refused: the whole response to send
  std::string File;      // File: its name in the page's directory
  std::string ContentType;
  std::string Reason;    // Refused: for the log (empty: nothing to log)
};

// `origins`: the origins (scheme://host[:port]) allowed besides the page's
// own host, as the request's Host header names it.
WebAnswer AnswerWebRequest(const HttpRequest& request, const std::vector<std::string>& origins);

// A whole response with a body (page files, refusals).
std::string HttpResponse(int status, std::string_view contentType, std::string_view body,
                         std::string_view extraHeaders = "");

// The caller's address for the log: behind a trusted proxy, the last
// address its X-Forwarded-For names; otherwise the peer's.
std::string CallerAddress(const HttpRequest& request, const std::string& peerHost,
                          const std::vector<std::string>& trustedProxies);

}  // namespace serve

// Fuzzes the door server's web end: any bytes as a request, answered or
// refused within its bounds; a good handshake's answer is one whole header.
#include <string>

#include "fuzz/fuzz_door.h"
#include "tools/serve/web_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  serve::HttpRequest request;
  size_t used = 0;
  std::string reason;
  const serve::RequestState state = serve::ReadHttpRequest(text, request, used, reason);
  if (state != serve::RequestState::Ready) {
    fuzz::Require((state == serve::RequestState::Incomplete) == reason.empty());
    return 0;
  }
  fuzz::Require(used <= size && used <= serve::MaxRequestBytes && request.Headers.size() <= serve::MaxRequestHeaders);
  const serve::WebAnswer answer = serve::AnswerWebRequest(request, {"https://bbs.example"});
  if (answer.Kind == serve::WebAnswerKind::Upgrade)
    fuzz::Require(answer.Response.find("\r\n\r\n") == answer.Response.size() - 4);
  // A refusal always answers; only the icon's refusal logs nothing.
  if (answer.Kind == serve::WebAnswerKind::Refused)
    fuzz::Require(answer.Response.find("\r\n\r\n") != std::string::npos &&
                  (!answer.Reason.empty() || request.Target.starts_with("/favicon.ico")));
  if (answer.Kind == serve::WebAnswerKind::File) fuzz::Require(answer.File.find('/') == std::string::npos);
  return 0;
}

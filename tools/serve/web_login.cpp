// The web caller's way to its door.
#include "tools/serve/web_login.h"

#include <utility>

#include "tools/serve/web_files.h"

namespace serve {
namespace {

void SendText(std::string& out, std::string_view text) {
  host::AppendWebSocketFrame(out, host::WsBinary, text);
}

void Close(std::string& out) { host::AppendWebSocketClose(out, 1000, ""); }

// The rest of a burst after the name's Enter is type-ahead, dropped as a
// telnet caller's is; the door starts once the frame it ends in is whole.
WebStep Boundary(WebLogin& login, std::string_view bytes, std::string& out, std::string& log) {
  login.Phase = WebPhase::Boundary;
  std::string ignored(bytes.size(), '\0');
  std::string reply;
  host::ReadWebSocket(login.Reader, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                      reinterpret_cast<uint8_t*>(ignored.data()), reply);
  if (login.Reader.Ended) {
    out += reply;
    log = "web caller " + login.Name + " from " + login.Address + " left before the door: " + login.Reader.Reason;
    return WebStep::Hang;
  }
  return host::AtFrameStart(login.Reader) ? WebStep::Launch : WebStep::Continue;
}

WebStep TakeName(WebLogin& login, std::string_view bytes, std::string& out, std::string& log) {
  std::string data(bytes.size(), '\0');
  std::string reply;
  size_t at = 0;
  // One frame's worth of wire bytes at a time: the name may end in any one.
  while (at < bytes.size()) {
    const size_t made = host::ReadWebSocket(login.Reader, reinterpret_cast<const uint8_t*>(bytes.data() + at), 1,
                                            reinterpret_cast<uint8_t*>(data.data()), reply);
    ++at;
    out += reply;
    reply.clear();
    if (login.Reader.Ended) {
      log = "web caller from " + login.Address + " left before the door: " + login.Reader.Reason;
      return WebStep::Hang;
    }
    if (made == 0) continue;
    const std::string echo = TypeNameByte(login.Line, static_cast<unsigned char>(data[0]));
    if (!echo.empty()) SendText(out, echo);
    if (!login.Line.Ended) continue;
    std::string name;
    if (CheckName(login.Line.Typed, name) == NameVerdict::Good) {
      login.Name = name;
      log = "web caller " + name + " from " + login.Address;
      return Boundary(login, bytes.substr(at), out, log);
    }
    if (login.Asks++ == NameAsks) {
      SendText(out, NameGoodbye);
      Close(out);
      log = "web caller from " + login.Address + " gave no name";
      return WebStep::Hang;
    }
    login.Line = {};
    SendText(out, std::string(NameAgain) + NamePrompt);
  }
  return WebStep::Continue;
}

WebStep TakeRequest(WebLogin& login, const WebSettings& settings, std::string_view bytes, std::string& out,
                    std::string& log) {
  login.Received.append(bytes.substr(0, MaxRequestBytes + 1 - std::min(login.Received.size(), MaxRequestBytes + 1)));
  HttpRequest request;
  size_t used = 0;
  std::string reason;
  switch (ReadHttpRequest(login.Received, request, used, reason)) {
    case RequestState::Incomplete: return WebStep::Continue;
    case RequestState::Bad:
    case RequestState::TooLong:
      out = HttpResponse(reason.starts_with("a request header over") ? 431 : 400, "text/plain", reason + "\n");
      log = "refused web caller from " + login.PeerHost + ": " + reason;
      return WebStep::Hang;
    case RequestState::Ready: break;
  }
  login.Address = CallerAddress(request, login.PeerHost, settings.TrustedProxies);
  WebAnswer answer = AnswerWebRequest(request, settings.Origins);
  switch (answer.Kind) {
    case WebAnswerKind::File: {
      std::string body;
      if (!ReadPageFile(settings.PageDirectory, answer.File, body, reason)) {
        out = HttpResponse(404, "text/plain", "no page here\n");
        log = "web page: " + reason;
      } else {
        out = HttpResponse(200, answer.ContentType, body);
      }
      return WebStep::Hang;
    }
    case WebAnswerKind::Refused:
      out = answer.Response;
      log = "refused web caller from " + login.Address + ": " + answer.Reason;
      return WebStep::Hang;
    case WebAnswerKind::Upgrade:
      login.Received.erase(0, used);
      login.Handshake = answer.Response;
      login.Phase = WebPhase::Name;
      return WebStep::Upgrade;
  }
  return WebStep::Hang;
}

}  // namespace

WebStep TakeWebBytes(WebLogin& login, const WebSettings& settings, std::string_view bytes, std::string& out,
                     std::string& log) {
  switch (login.Phase) {
    case WebPhase::Request: return TakeRequest(login, settings, bytes, out, log);
    case WebPhase::Name: return TakeName(login, bytes, out, log);
    case WebPhase::Boundary: return Boundary(login, bytes, out, log);
  }
  return WebStep::Hang;
}

WebStep AcceptWebSocket(WebLogin& login, const WebSettings&, std::string& out, std::string& log) {
  out += login.Handshake;
  const std::string behind = std::exchange(login.Received, {});
  SendText(out, NamePrompt);
  return TakeName(login, behind, out, log);
}

std::string WebRefusal(std::string_view text) { return HttpResponse(503, "text/plain; charset=utf-8", text); }

std::string WebTimeUp(const WebLogin& login) {
  if (login.Phase == WebPhase::Request) return HttpResponse(400, "text/plain", "time to send a request is up\n");
  std::string out;
  SendText(out, LoginTimeUp);
  Close(out);
  return out;
}

}  // namespace serve

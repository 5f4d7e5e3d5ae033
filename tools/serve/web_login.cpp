// The web caller's way to its door.
#include "tools/serve/web_login.h"

#include <algorithm>

#include "host/cp437.h"
#include "tools/serve/name_prompt.h"

namespace serve {
namespace {

// Appends, so that echoes, pongs and prompts keep their order in `out`. The frame is binary
// because a text frame would have to hold valid UTF-8.
void SendText(std::string& out, std::string_view text) { host::AppendWebSocketFrame(out, host::WsBinary, text); }

// For the log only; login.Name itself stays in code page 437.
std::string Shown(const std::string& name) { return host::Cp437ToUtf8(name); }

// The rest of a burst after the name's Enter is type-ahead, dropped as a
// telnet caller's is; the door starts once the frame it ends in is whole.
WebStep Boundary(WebLogin& login, std::string_view bytes, std::vector<std::string>& log) {
  // Set first, so that when the burst stops inside a frame the next bytes come back here and not
  // to the name prompt.
  login.Phase = WebPhase::Boundary;
  // Payload is never longer than the wire bytes that carry it, so this size is enough. The reader
  // must still run over the dropped bytes: it tracks where frames end and puts its answers to
  // pings in login.Waiting.
  std::string ignored(bytes.size(), '\0');
  host::ReadWebSocket(login.Reader, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                      reinterpret_cast<uint8_t*>(ignored.data()), login.Waiting);
  // Checked before the frame boundary: a caller who closes within the type-ahead must not get a
  // door.
  if (login.Reader.Ended) {
    log.push_back("web caller " + Shown(login.Name) + " from " + login.Address +
                  " left before the door: " + login.Reader.Reason);
    return WebStep::Hang;
  }
  return host::AtFrameStart(login.Reader) ? WebStep::Launch : WebStep::Continue;
}

WebStep TakeName(WebLogin& login, std::string_view bytes, std::vector<std::string>& log, int64_t nowMicros) {
  // A wire byte at a time: the name may end in any frame.
  for (size_t at = 0; at < bytes.size();) {
    uint8_t data = 0;
    // One wire byte yields at most one byte of data, so `data` needs no more room. Frame headers
    // and masks yield none.
    const size_t made = host::ReadWebSocket(login.Reader, reinterpret_cast<const uint8_t*>(bytes.data() + at), 1,
                                            &data, login.Waiting);
    ++at;
    if (login.Reader.Ended) {
      log.push_back("web caller from " + login.Address + " left before the door: " + login.Reader.Reason);
      return WebStep::Hang;
    }
    if (made == 0) continue;
    // Enter is echoed as well, before the name is judged, so the rules or the goodbye start on a
    // new line.
    const std::string echo = TypeNameByte(login.Line, data, nowMicros);
    if (!echo.empty()) SendText(login.Waiting, echo);
    if (!login.Line.Ended) continue;
    std::string name;
    if (CheckName(login.Line.Typed, name) == NameVerdict::Good) {
      login.Name = name;
      log.push_back("web caller " + Shown(name) + " from " + login.Address);
      // `at` is already past the Enter, so only what follows it is dropped. With nothing behind it
      // and its frame complete, the door starts at once.
      return Boundary(login, bytes.substr(at), log);
    }
    // Asks starts at 1 for the prompt sent with the handshake and is compared before it is raised.
    // Were NameAsks 3, the first two bad names would be asked again and the third would end the
    // call.
    if (login.Asks++ == NameAsks) {
      login.Waiting += WebSocketGoodbye(NameGoodbye);
      log.push_back("web caller from " + login.Address + " gave no name");
      return WebStep::Hang;
    }
    // Without a fresh line, Ended would stay set and the next byte would be judged as a whole
    // name.
    login.Line = {};
    SendText(login.Waiting, std::string(NameRules) + NamePromptText);
  }
  return WebStep::Continue;
}

WebStep TakeRequest(WebLogin& login, const WebSettings& settings, std::string_view bytes,
                    std::vector<std::string>& log, int64_t nowMicros) {
  // Keeps one byte more than the bound, so that the reader can tell a request that is too long.
  // With 8000 bytes held, room is 8193 - 8000 = 193; the min keeps the unsigned subtraction from
  // wrapping.
  const size_t room = MaxRequestBytes + 1 - std::min(login.Received.size(), MaxRequestBytes + 1);
  login.Received.append(bytes.substr(0, room));
  HttpRequest request;
  size_t used = 0;
  std::string reason;
  // Parsed from the start on each call, so a request may come in any number of pieces.
  const RequestState state = ReadHttpRequest(login.Received, request, used, reason);
  if (state == RequestState::Incomplete) return WebStep::Continue;
  if (state != RequestState::Ready) {
    login.Waiting = HttpResponse(state == RequestState::TooLong ? 431 : 400, "text/plain", reason + "\n");
    // Names the peer, as Address is known only once the headers have been read.
    log.push_back("refused web caller from " + login.PeerHost + ": " + reason);
    return WebStep::Hang;
  }
  login.Address = CallerAddress(request, login.PeerHost, settings.TrustedProxies);
  const WebAnswer answer = AnswerWebRequest(request, settings.Origins);
  if (answer.Kind == WebAnswerKind::File) {
    // A server for one caller (on standard input) has read none of them:
    // the one asked for is read now.
    const auto found = settings.Pages.find(answer.File);
    // The copy shares the loaded answer's text with Pages, so browsers are not each given their
    // own.
    const LoadedPage page = found != settings.Pages.end()
                                ? found->second
                                : LoadPageFile(settings.PageDirectory, answer.File, answer.ContentType);
    if (page.Response) {
      login.Page = Owed(page.Response);
    } else {
      // The browser gets a bare 404; why the file could not be loaded goes to the log alone.
      login.Waiting = HttpResponse(404, "text/plain", "no page here\n");
      log.push_back("web page: " + page.Reason);
    }
    return WebStep::Hang;
  }
  if (answer.Kind == WebAnswerKind::Refused) {
    login.Waiting = answer.Response;
    if (!answer.Reason.empty()) log.push_back("refused web caller from " + login.Address + ": " + answer.Reason);
    return WebStep::Hang;
  }
  log.push_back("connect from " + login.Address + " by web");
  login.Waiting = answer.Response;
  SendText(login.Waiting, NamePromptText);
  // Set before TakeName runs, which may itself move the phase on to Boundary.
  login.Phase = WebPhase::Name;
  // Frames may arrive in the same read as the request; they are copied out before Received is
  // cleared.
  const std::string behind = login.Received.substr(used);
  login.Received.clear();
  return TakeName(login, behind, log, nowMicros);
}

}  // namespace

WebStep TakeWebBytes(WebLogin& login, const WebSettings& settings, std::string_view bytes,
                     std::vector<std::string>& log, int64_t nowMicros) {
  switch (login.Phase) {
    case WebPhase::Request: return TakeRequest(login, settings, bytes, log, nowMicros);
    case WebPhase::Name: return TakeName(login, bytes, log, nowMicros);
    case WebPhase::Boundary: return Boundary(login, bytes, log);
  }
  return WebStep::Hang;
}

std::string WebTimeUp(const WebLogin& login) {
  // No WebSocket is open in this phase, so the last words must be plain HTTP; in later phases they
  // go in a frame.
  if (login.Phase == WebPhase::Request)  // nothing after a page file the browser stopped reading
    return login.Waiting.empty() ? HttpResponse(408, "text/plain", "time to send a request is up\n") : "";
  return WebSocketGoodbye(LoginTimeUp);
}

std::string WebSocketGoodbye(std::string_view text) {
  std::string out;
  SendText(out, text);
  // The close comes last, since no data frame may follow it; 1000 is the code for a normal
  // closure.
  host::AppendWebSocketClose(out, 1000, "");
  return out;
}

std::string WebRefusal(std::string_view text) { return HttpResponse(503, "text/plain; charset=utf-8", text); }

}  // namespace serve

// A web caller at the door server before its door, as a pure state machine
// over the bytes it sends: the HTTP request (a page file is sent and the
// connection closed), the WebSocket handshake, then the name prompt in
// binary frames, echoed, as a telnet caller gets it. The door takes the
// socket over on a frame boundary, so its line reads whole frames from the
// first byte on.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/websocket_frames.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/name.h"
#include "tools/serve/web_files.h"
#include "tools/serve/web_http.h"

namespace serve {

struct WebSettings {
  std::string PageDirectory;                // the page's files ("": no web callers)
  PageSet Pages;                            // read from there (none: each when asked for)
  std::vector<std::string> Origins;         // allowed besides the page's own
  std::vector<std::string> TrustedProxies;  // numeric addresses whose X-Forwarded-For counts
};

enum class WebPhase { Request, Name, Boundary };

enum class WebStep {
  Continue,  // more bytes are wanted
  Launch,    // the name is given and the stream stands between frames
  Hang,      // send what waits, then close
};

struct WebLogin {
  WebPhase Phase = WebPhase::Request;
  std::string Received;  // the request so far
  std::string PeerHost;
  std::string Address;   // the caller's, for the log (known after the request)
  host::WebSocketReader Reader;
  NameLine Line;
  int Asks = 1;
  std::string Name;  // once given (code page 437)
  // Bytes still to send, and what follows once sent.
  std::string Waiting;
  Owed Page;  // a page file's answer, shared: sent in the closing
  WebStep Then = WebStep::Continue;

  // Something is still to be sent: bytes, or a page file's answer.
  bool Owes() const { return !Waiting.empty() || !Page.Empty(); }
};

// Takes what the caller sent at `nowMicros`: bytes to send go to
// login.Waiting (a page file's to login.Page), lines for the log to `log` (a
// page file's request logs none).
WebStep TakeWebBytes(WebLogin& login, const WebSettings& settings, std::string_view bytes,
                     std::vector<std::string>& log, int64_t nowMicros);

// What a caller who ran out of time is sent, as its phase allows.
std::string WebTimeUp(const WebLogin& login);

// Last words in a frame and the close, for a caller with the WebSocket open.
std::string WebSocketGoodbye(std::string_view text);

// The answer to a browser's connection refused before its request is read.
std::string WebRefusal(std::string_view text);

}  // namespace serve

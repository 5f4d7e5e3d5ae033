// A web caller at the door server before its door, as a pure state machine
// over the bytes it sends: the HTTP request (a page file is sent and the
// connection closed), the WebSocket handshake, then the name prompt in
// binary frames, echoed, as a telnet caller gets it. The door takes the
// socket over on a frame boundary, so its line reads whole frames from the
// first byte on.
#pragma once
#include <string>
#include <vector>

#include "host/websocket_frames.h"
#include "tools/serve/name.h"
#include "tools/serve/web_http.h"

namespace serve {

struct WebSettings {
  std::string PageDirectory;               // the page's files
  std::vector<std::string> Origins;        // allowed besides the page's own
  std::vector<std::string> TrustedProxies;  // numeric addresses whose X-Forwarded-For counts
};

enum class WebPhase { Request, Name, Boundary };

struct WebLogin {
  WebPhase Phase = WebPhase::Request;
  std::string Received;   // the request so far; after it, the bytes behind it
  std::string Handshake;  // the answer to a good handshake
  std::string PeerHost;
  std::string Address;   // the caller's, for the log (after the request)
  host::WebSocketReader Reader;
  NameLine Line;
  int Asks = 1;
  std::string Name;  // once given
};

enum class WebStep {
  Continue,  // more bytes are wanted
  Upgrade,   // a good handshake: it needs a node, then AcceptWebSocket
  Launch,    // the name is given and the stream stands between frames
  Hang,      // send `out`, then close; `log` says why (empty: a page file, not logged)
};

// Takes what the caller sent; bytes to send go to `out`.
WebStep TakeWebBytes(WebLogin& login, const WebSettings& settings, std::string_view bytes, std::string& out,
                     std::string& log);

// The handshake's answer and the name prompt, once the caller has a node;
// then what the caller sent behind its request.
WebStep AcceptWebSocket(WebLogin& login, const WebSettings& settings, std::string& out, std::string& log);

// A refusal after a good handshake (no node free), as an HTTP answer.
std::string WebRefusal(std::string_view text);

// What a caller who ran out of time is sent.
std::string WebTimeUp(const WebLogin& login);

}  // namespace serve

#include "tools/serve/web_login.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include "host/websocket_testing.h"
#include "pc/testing/client_keys.h"
#include "pc/testing/temp_dir.h"
#include "tools/serve/name_prompt.h"

namespace serve {
namespace {

using host::testing::Binary;
using host::testing::CallerFrame;

// Carries no Origin, so the origin check lets it through with no origins configured.
const std::string Request =
    "GET /line HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// A frame as the server sends it, for expected output; Binary and CallerFrame make the caller's
// side.
std::string Text(std::string_view text) {
  std::string f;
  host::AppendWebSocketFrame(f, host::WsBinary, text);
  return f;
}

struct Walk {
  WebLogin Login;
  WebSettings Settings;
  std::vector<std::string> Log;
  WebStep Take(std::string_view bytes) { return TakeWebBytes(Login, Settings, bytes, Log, 0); }
  // What waits to be sent: a page file's shared answer, or the login's own bytes.
  std::string Out() {
    if (Login.Page.Text) return std::string(std::exchange(Login.Page, {}).Rest());
    return std::exchange(Login.Waiting, {});
  }
};

// The handshake in two pieces with a keystroke behind it, the prompt, the
// name echoed frame by frame, and the start on a frame boundary: the Enter
// comes with half a frame of type-ahead, which is awaited and dropped.
TEST(WebLogin, HandshakeNamePromptAndHandOverBetweenFrames) {
  Walk w;
  w.Login.PeerHost = "127.0.0.1";
  // Forty bytes end just before the Host line's line end, so the header is still incomplete.
  EXPECT_EQ(w.Take(Request.substr(0, 40)), WebStep::Continue);
  EXPECT_EQ(w.Out(), "");
  EXPECT_EQ(w.Take(Request.substr(40) + Binary("B")), WebStep::Continue);
  const std::string answer = w.Out();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 101 Switching Protocols\r\n"));
  EXPECT_TRUE(answer.ends_with(Text(NamePromptText) + Text("B"))) << answer;
  const std::string typeAhead = Binary("1");
  // The Enter stands in the middle of its frame, followed by "2", and three bytes of another frame
  // come behind, so the stream is not between frames yet.
  EXPECT_EQ(w.Take(Binary("o") + CallerFrame(0x89, "") + Binary("b\r2") + typeAhead.substr(0, 3)),
            WebStep::Continue);
  // The reply to the ping lies between the echoes, in the order the frames came. Neither "2" nor
  // the type-ahead is echoed.
  EXPECT_EQ(w.Out(), Text("o") + std::string("\x8A\x00", 2) + Text("b") + Text("\r\n"));
  EXPECT_EQ(w.Take(typeAhead.substr(3)), WebStep::Launch);
  EXPECT_EQ(w.Login.Name, "Bob");
  EXPECT_EQ(w.Log, (std::vector<std::string>{"connect from 127.0.0.1 by web", "web caller Bob from 127.0.0.1"}));
}

// Every way out before the door sends its last words and says why.
TEST(WebLogin, EndingsBeforeTheDoor) {
  pc::testing::TempDir page("web-login");
  std::ofstream(page.Path / "index.html") << "<p>hi</p>";
  ASSERT_EQ(symlink("/etc/passwd", (page.Path / "xterm.js").c_str()), 0);
  std::string blanks;
  for (int i = 0; i < NameAsks; ++i) blanks += Binary("\r");
  const struct {
    std::string Bytes;  // behind a good handshake, when `Upgraded`
    bool Upgraded;
    std::string OutStart;
    std::string Log;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", false, "HTTP/1.1 200 OK\r\n", ""},
      {"GET /xterm.js HTTP/1.1\r\n\r\n", false, "HTTP/1.1 404 ", "web page: cannot open"},
      {"GET /line HTTP/1.1\r\n\r\n", false, "HTTP/1.1 400 ", "refused web caller from 192.0.2.1: not a WebSocket"},
      {std::string(MaxRequestBytes + 10, 'G'), false, "HTTP/1.1 431 ",
       "refused web caller from 192.0.2.1: a request header over 8192 bytes"},
      {CallerFrame(0x88, ""), true, "\x88\x02", "web caller from 192.0.2.1 left before the door: closed by the caller"},
      {CallerFrame(0x81, "Bob"), true, "\x88\x02", "web caller from 192.0.2.1 left before the door: a text frame"},
      {blanks, true, Text("\r\n"), "web caller from 192.0.2.1 gave no name"},
  };
  for (const auto& c : cases) {
    Walk w;
    w.Login.PeerHost = "192.0.2.1";
    w.Settings.Pages = LoadPageFiles(page.Path);
    if (c.Upgraded) {
      ASSERT_EQ(w.Take(Request), WebStep::Continue);
      w.Out();
      w.Log.clear();
    }
    EXPECT_EQ(w.Take(c.Bytes), WebStep::Hang) << c.Log;
    const std::string out = w.Out();
    EXPECT_TRUE(out.starts_with(c.OutStart)) << c.Log << ": " << out.substr(0, 40);
    ASSERT_LE(w.Log.size(), 1u);
    EXPECT_TRUE((w.Log.empty() ? "" : w.Log[0]).starts_with(c.Log)) << c.Log;
  }
}

// A page file is read once: every browser is sent the one copy, and a
// change on disk shows once the files are read again.
TEST(WebLogin, APageFileIsReadOnceAndSharedByEveryBrowser) {
  pc::testing::TempDir page("web-login");
  std::ofstream(page.Path / "index.html") << "<p>hi</p>";
  WebSettings settings;
  settings.Pages = LoadPageFiles(page.Path);
  std::ofstream(page.Path / "index.html") << "<p>changed</p>";
  Walk first, second;
  first.Settings = second.Settings = settings;
  ASSERT_EQ(first.Take("GET / HTTP/1.1\r\n\r\n"), WebStep::Hang);
  ASSERT_EQ(second.Take("GET /?again HTTP/1.1\r\n\r\n"), WebStep::Hang);
  ASSERT_TRUE(first.Login.Page.Text);
  EXPECT_EQ(first.Login.Page.Text.get(), second.Login.Page.Text.get());
  EXPECT_TRUE(first.Out().ends_with("\r\n\r\n<p>hi</p>"));
  Walk after;
  after.Settings.Pages = LoadPageFiles(page.Path);
  after.Take("GET / HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(after.Out().ends_with("\r\n\r\n<p>changed</p>"));
  Walk alone;  // a server for one caller reads the file it is asked for
  alone.Settings.PageDirectory = page.Path;
  alone.Take("GET / HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(alone.Out().ends_with("\r\n\r\n<p>changed</p>"));
}

// Browsers ask for it on every visit: no refused caller in the log.
TEST(WebLogin, TheIconAnswersNotFoundQuietly) {
  Walk w;
  w.Login.PeerHost = "192.0.2.1";
  EXPECT_EQ(w.Take("GET /favicon.ico HTTP/1.1\r\n\r\n"), WebStep::Hang);
  EXPECT_TRUE(w.Out().starts_with("HTTP/1.1 404 "));
  EXPECT_TRUE(w.Log.empty()) << w.Log[0];
}

// Every terminal's keys at the web prompt, in one frame and a frame a byte.
TEST(WebLogin, EveryTerminalsKeysLeaveNothingOfThemselvesInTheName) {
  for (const pc::testing::ClientKey& key : pc::testing::ClientKeys()) {
    for (bool framePerByte : {false, true}) {
      SCOPED_TRACE(key.Name() + (framePerByte ? " a frame a byte" : " one frame"));
      Walk w;
      w.Take(Request);
      const std::string typed = "Ann" + key.Bytes + "e\r";
      std::string frames;
      if (framePerByte) {
        for (char c : typed) frames += Binary(std::string(1, c));
      } else {
        frames = Binary(typed);
      }
      EXPECT_EQ(w.Take(frames), WebStep::Launch);
      EXPECT_EQ(w.Login.Name, key.Erases() ? "Ane" : "Anne");
    }
  }
}

}  // namespace
}  // namespace serve

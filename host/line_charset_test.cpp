#include "host/line_charset.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/line_fd.h"
#include "host/line_telnet.h"
#include "host/line_testing.h"
#include "pc/testing/test_machine.h"

namespace host {
namespace {

using namespace testing;  // the line test helpers (host::testing)

const std::string Probe = "\x1b[6n\xC3\xA9\x1b[6n";
const std::string Iac = "\xFF";
const std::string CharsetOption = "\x2A";

// The caller's answers are all written before the probe starts: the line
// reads them as they would come.
struct Case {
  const char* Name;
  bool Telnet;
  std::string Answers;
  Charset Result;
  std::string Erase;  // what follows the probe once it is decided
};

TEST(LineCharset, TheCallersAnswersDecideAndNeverReachTheDoor) {
  const std::string ttypeXterm = Iac + "\xFB\x18" + Iac + "\xFA\x18" + '\0' + "xterm" + Iac + "\xF0";
  const Case cases[] = {
      {"UTF-8 terminal", false, "\x1b[4;1R\x1b[4;2R", Charset::Utf8, "\x1b[4;1H  \x1b[4;1H"},
      {"code page 437 terminal", false, "\x1b[4;1R\x1b[4;3R", Charset::Cp437, "\x1b[4;1H  \x1b[4;1H"},
      {"silent", false, "", Charset::Cp437, "\b\b  \b\b"},
      {"silent xterm over telnet", true, ttypeXterm, Charset::Utf8, "\b \b"},
      {"CHARSET accepted over telnet", true,
       Iac + "\xFD" + CharsetOption + Iac + "\xFA" + CharsetOption + "\x02" + "IBM437" + Iac + "\xF0" + "\x1b[1;1R\x1b[1;2R",
       Charset::Cp437, "\x1b[1;1H  \x1b[1;1H"},
      {"the client's own CHARSET request over telnet", true,
       Iac + "\xFB" + CharsetOption + Iac + "\xFA" + CharsetOption + "\x01;KOI8-R;utf-8" + Iac + "\xF0", Charset::Utf8,
       "\b \b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    pc::testing::BootTestMachine();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    WriteBytes(fds[1], c.Answers);
    pc::Line line = OpenFdLine(fds[0], fds[0], true);
    if (c.Telnet) line.Filters.push_back(TelnetFilter(false, true));
    EXPECT_EQ(FindLineCharset(line), c.Result);
    EXPECT_EQ(line.Filters.size(), (c.Telnet ? 1u : 0u) + (c.Result == Charset::Utf8 ? 1u : 0u));
    // Everything was sent before the call returned; telnet answers may come
    // between the probe and its erasing.
    char buf[4096];
    const ssize_t n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
    const std::string sent(buf, n > 0 ? static_cast<size_t>(n) : 0);
    const size_t probe = sent.find(Probe);
    ASSERT_NE(probe, std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.size() - c.Erase.size()), c.Erase) << sent;
    line.Ops->Close(line.State);
    for (const pc::Filter& f : line.Filters) f.Ops->Free(f.State);
    close(fds[1]);
  }
}

}  // namespace
}  // namespace host

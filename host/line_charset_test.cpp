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
    const LineCharsetFound found = FindLineCharset(line);
    EXPECT_EQ(found.Result, c.Result);
    EXPECT_EQ(found.Filter.has_value(), c.Result == Charset::Utf8);
    EXPECT_EQ(line.Filters.size(), c.Telnet ? 1u : 0u);  // the caller adds the filter answered
    EXPECT_EQ(found.TypeAhead, "");
    if (found.Filter) found.Filter->Ops->Free(found.Filter->State);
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

// Bytes the caller sends at a moment of the fake clock, as a host source
// due then.
struct Typist {
  int Fd;
  int64_t AtMicros;
  std::string Bytes;
  bool Done = false;
};

int64_t TypistDue(void* context) {
  const Typist& t = *static_cast<Typist*>(context);
  return t.Done ? -1 : t.AtMicros;
}

bool Type(void* context, short) {
  Typist& t = *static_cast<Typist*>(context);
  if (t.Done || pc::testing::FakeNowMicros() < t.AtMicros) return false;
  t.Done = true;
  WriteBytes(t.Fd, t.Bytes);
  return false;
}

// What the caller types while the probe runs is the door's first input, in
// order, whatever the terminal answers and whenever the keys come; only
// the answers are taken out.
TEST(LineCharset, KeysTypedDuringTheProbeAreKept) {
  const struct {
    const char* Name;
    std::string Answers;  // at once
    std::string Typed;    // 0.1 s after the probe went out
    Charset Result;
    std::string TypeAhead;
  } cases[] = {
      {"silent terminal", "", "c", Charset::Cp437, "c"},
      {"silent terminal, an arrow key and a lone ESC", "", "x\x1b[Ay\x1b", Charset::Cp437, "x\x1b[Ay\x1b"},
      {"keys between the answers", "\x1b[4;1Rab", "\x1b[4;2Rc", Charset::Utf8, "abc"},
      {"UTF-8 keys of a UTF-8 terminal", "\x1b[4;1R\xC3", "\xA9\x1b[4;2R", Charset::Utf8, "\x82"},
      {"code page 437 keys", "\x1b[4;1R\x82", "\x1b[4;3R", Charset::Cp437, "\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    pc::testing::BootTestMachine();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    WriteBytes(fds[1], c.Answers);
    Typist typist{fds[1], pc::testing::FakeNowMicros() + 100000, c.Typed};
    pc::AddHostSource({-1, nullptr, Type, &typist, TypistDue});
    pc::Line line = OpenFdLine(fds[0], fds[0], true);
    const LineCharsetFound found = FindLineCharset(line);
    pc::RemoveHostSource(&typist);
    EXPECT_TRUE(typist.Done);
    EXPECT_EQ(found.Result, c.Result);
    EXPECT_EQ(found.TypeAhead, c.TypeAhead);
    if (found.Filter) found.Filter->Ops->Free(found.Filter->State);
    line.Ops->Close(line.State);
    close(fds[1]);
  }
}

// A caller who floods the probe fills the type-ahead to its bound; the rest
// stays on the line for the door, nothing is lost and the probe still ends.
TEST(LineCharset, AFloodDuringTheProbeWaitsOnTheLine) {
  pc::testing::BootTestMachine();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const std::string flood(ProbeTypeAheadBytes + 100, 'z');
  WriteBytes(fds[1], flood);
  pc::Line line = OpenFdLine(fds[0], fds[0], true);
  const LineCharsetFound found = FindLineCharset(line);
  EXPECT_EQ(found.Result, Charset::Cp437);
  EXPECT_EQ(found.TypeAhead, std::string(ProbeTypeAheadBytes, 'z'));
  EXPECT_EQ(ReadFromLine(line, 100), std::string(100, 'z'));
  line.Ops->Close(line.State);
  close(fds[1]);
}

}  // namespace
}  // namespace host

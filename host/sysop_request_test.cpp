#include "host/sysop_request.h"

#include <gtest/gtest.h>

#include "host/pc_keys.h"

namespace host {
namespace {

using Kind = SysopRequest::Kind;

TEST(SysopRequest, LinesBecomeKeysTheScreenOrAReason) {
  struct Case {
    std::string_view Line;
    Kind What;
    std::vector<uint16_t> Keystrokes;
    std::string Reason;
  } cases[] = {
      {"key  Esc   enter ", Kind::Keys, {KeyEsc, KeyEnter}, ""},
      {"key Alt-x Ctrl-F10", Kind::Keys, {AltLetterKey('x'), CtrlFunctionKey(10)}, ""},
      {"text a b", Kind::Keys, {PlainKey('a'), PlainKey(' '), PlainKey('b')}, ""},
      {"text \xC3\xA9\r", Kind::Keys, {PlainKey(0x82), PlainKey('\r')}, ""},
      {"text ", Kind::Keys, {}, ""},  // nothing to type is no error
      {"text", Kind::Keys, {}, ""},
      {"screen", Kind::Screen, {}, ""},
      {"screen   ", Kind::Screen, {}, ""},
      {"key Esc Bogus", Kind::Refused, {}, "unknown key Bogus"},
      {"key   ", Kind::Refused, {}, "key needs at least one key name"},
      {"text \xE2\x82", Kind::Refused, {}, "the text is not valid UTF-8"},
      {"text \xE2\x82\xAC", Kind::Refused, {}, "U+20AC has no CP437 character"},
      {"screen 1", Kind::Refused, {}, "screen takes nothing after it"},
      {"KEY Esc", Kind::Refused, {}, "unknown request KEY"},
      {" key Esc", Kind::Refused, {}, "empty request"},
      {"", Kind::Refused, {}, "empty request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Line));
    const SysopRequest request = ParseSysopRequest(c.Line);
    EXPECT_EQ(request.What, c.What);
    EXPECT_EQ(request.Keystrokes, c.Keystrokes);
    EXPECT_EQ(request.Reason, c.Reason);
  }
}

}  // namespace
}  // namespace host

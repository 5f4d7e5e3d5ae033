/*
 * Drives the UTF-8 filter through a buffered line whose far end is held in memory. Bytes sent from
 * the door's end are read back from Wire as UTF-8, and bytes typed on the wire are taken from the
 * door's end as CP437. The cases of a test share one line and one filter, so whatever the filter
 * holds after one read goes in front of the next.
 */
#include "host/line_utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "host/line_testing.h"
#include "pc/testing/memory_line.h"
#include "pc/testing/test_machine.h"

namespace host {
namespace {

using pc::testing::MemoryLine;
using testing::ReceiveOnce;

struct Utf8Line : ::testing::Test {
  MemoryLine& Wire = pc::testing::NewMemoryLine();
  testing::DeviceEnd Door;
  void SetUp() override {
    pc::testing::BootTestMachine();
    pc::Line line = pc::testing::LineOf(Wire);
    line.Filters.push_back(Utf8Filter());
    testing::OpenDeviceEnd(Door, std::move(line));
  }
  void TearDown() override { pc::CloseLine(Door.Line); }
  std::string Sent(std::string_view cp437) {
    // Cleared first, so the result is just what this call put on the wire.
    Wire.Sent.clear();
    EXPECT_EQ(testing::SendFromDevice(Door, cp437), cp437.size());
    return Wire.Sent;
  }
};

TEST_F(Utf8Line, Cp437GoesOutAsScreenGlyphs) {
  const struct {
    std::string Cp437;
    std::string Utf8;
  } cases[] = {
      {"Menu 1", "Menu 1"},
      {"\r\n\b\a\t\f\x1b[0m", "\r\n\b\a\t\f\x1b[0m"},  // controls stay controls
      {"\x01\x02\x03", "\xE2\x98\xBA\xE2\x98\xBB\xE2\x99\xA5"},
      {"\x0E\x10\x1A\x1F", "\xE2\x99\xAB\xE2\x96\xBA\xE2\x86\x92\xE2\x96\xBC"},
      {"\x7F", "\xE2\x8C\x82"},
      {"\x82\x9C", "\xC3\xA9\xC2\xA3"},
      {"\xB0\xC9\xCD\xBB", "\xE2\x96\x91\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {"\xFE\xFF", "\xE2\x96\xA0\xC2\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sent(c.Cp437), c.Utf8) << c.Cp437;
}

TEST_F(Utf8Line, Utf8ComesInAsCp437) {
  const struct {
    std::string Utf8;
    std::string Cp437;
  } cases[] = {
      {"y\r", "y\r"},
      {"\x1b[A", "\x1b[A"},
      {"\xC3\xA9\xC3\x89", "\x82\x90"},
      {"\xE2\x98\xBA\xE2\x96\x88", "\x01\xDB"},
      {"a\xE2\x82\xAC"
       "b",
       "ab"},                      // no CP437 byte for the euro sign: dropped
      {"\xF0\x9F\x98\x80!", "!"},  // nor for an emoji
      {"\xFF\x80"
       "c\xC3(",
       "c("},  // invalid bytes
  };
  // Each case has to end on a whole character: a start left in the filter would be joined to the
  // next case's bytes.
  for (const auto& c : cases) {
    pc::testing::Type(Wire, c.Utf8);
    EXPECT_EQ(ReceiveOnce(Door), c.Cp437) << c.Utf8;
  }
}

TEST_F(Utf8Line, CharactersSplitBetweenReadsArriveWhole) {
  // E2 96 is held until 91 completes the glyph for B0; C3, from that same read, then waits for A9.
  pc::testing::Type(Wire, "x\xE2\x96");
  EXPECT_EQ(ReceiveOnce(Door), "x");
  pc::testing::Type(Wire, "\x91\xC3");
  EXPECT_EQ(ReceiveOnce(Door), "\xB0");
  pc::testing::Type(Wire, "\xA9");
  EXPECT_EQ(ReceiveOnce(Door), "\x82");
  // One byte at a time, as a UART with one free place asks for them.
  pc::testing::Type(Wire, "\xE2\x95\x94z");
  std::string got;
  Door.Room = 1;
  // Four polls cover the four wire bytes even at one byte each. A poll that ends inside the glyph
  // brings nothing, so the results are joined before the comparison.
  for (int i = 0; i < 4; ++i) got += ReceiveOnce(Door);
  EXPECT_EQ(got, "\xC9z");
}

}  // namespace
}  // namespace host

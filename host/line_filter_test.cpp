#include <gtest/gtest.h>

#include <string>

#include "host/line_telnet.h"
#include "host/line_testing.h"
#include "host/line_utf8.h"
#include "pc/testing/memory_line.h"
#include "pc/testing/test_machine.h"

namespace host {
namespace {

using testing::DeviceEnd;
using testing::SendFromDevice;

pc::Filter Telnet() { return TelnetFilter(false); }

// A device over a filter over an in-memory wire.
void Open(DeviceEnd& door, pc::testing::MemoryLine& wire, pc::Filter filter) {
  pc::testing::BootTestMachine();
  pc::Line line = pc::testing::LineOf(wire);
  line.Filters.push_back(filter);
  testing::OpenDeviceEnd(door, std::move(line));
}

// Against a caller who stops reading, the line takes no more translated
// bytes than its buffer holds, answers only what it took, and loses nothing
// once the caller reads again: 0xFF doubles under telnet and becomes two
// bytes under utf8.
TEST(Filter, HoldsABoundedBacklogAndLosesNothing) {
  const struct {
    pc::Filter (*Make)();
    std::string WireOfFf;
  } filters[] = {{Telnet, "\xFF\xFF"}, {Utf8Filter, "\xC2\xA0"}};
  for (const auto& f : filters) {
    pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
    DeviceEnd door;
    Open(door, wire, f.Make());
    const std::string text(3 * pc::LineBufferBytes, '\xFF');
    pc::testing::StopAccepting(wire);
    size_t taken = SendFromDevice(door, text);
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken * f.WireOfFf.size(), pc::LineBufferBytes);
    EXPECT_EQ(SendFromDevice(door, std::string_view(text).substr(taken)), 0u);
    EXPECT_EQ(wire.Sent, "");

    wire.WriteRoom = 100;  // the caller reads a little
    taken += SendFromDevice(door, std::string_view(text).substr(taken));
    EXPECT_EQ(wire.Sent.size(), 100u);
    pc::testing::ResumeAccepting(wire);
    for (int i = 0; i < 10 && taken < text.size(); ++i)
      taken += SendFromDevice(door, std::string_view(text).substr(taken));
    ASSERT_EQ(taken, text.size());
    pc::TakeHostEvents();
    std::string expected;
    for (size_t i = 0; i < text.size(); ++i) expected += f.WireOfFf;
    EXPECT_EQ(wire.Sent, expected);
    pc::CloseLine(door.Line);
    EXPECT_TRUE(wire.Closed);
  }
}

// No line hands its device a NUL (no key to the door), and a flood of them
// is read through in a few polls, with the device's room that of a FIFO: so
// a caller who floods NULs, then hangs up, is found gone as soon as the back
// end has handed over the flood.
TEST(Filter, NoLineHandsItsDeviceANulAndAFloodOfThemIsReadThrough) {
  for (pc::Filter (*make)() : {static_cast<pc::Filter (*)()>(nullptr), Telnet, Utf8Filter}) {
    SCOPED_TRACE(make == nullptr ? "raw" : make == Telnet ? "telnet" : "utf8");
    pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
    pc::testing::BootTestMachine();
    pc::Line line = pc::testing::LineOf(wire);
    if (make != nullptr) line.Filters.push_back(make());
    DeviceEnd door;
    door.Room = 16;
    testing::OpenDeviceEnd(door, std::move(line));
    pc::testing::Type(wire, "a" + std::string(64 * 1024, '\0') + "b");
    for (int poll = 0; poll < 3; ++poll) pc::TakeHostEvents();
    EXPECT_EQ(door.Received, "ab");
    EXPECT_EQ(wire.Incoming, "");
    pc::CloseLine(door.Line);
  }
}

// Nor does the type-ahead a line was opened with carry one.
TEST(Filter, TheTypeAheadHandsItsDeviceNoNul) {
  pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
  pc::testing::BootTestMachine();
  pc::Line line = pc::testing::LineOf(wire);
  line.TypeAhead = std::string("\0a\0\0b\0", 6);
  DeviceEnd door;
  testing::OpenDeviceEnd(door, std::move(line));
  pc::testing::Type(wire, "c");
  for (int poll = 0; poll < 3; ++poll) pc::TakeHostEvents();
  EXPECT_EQ(door.Received, "abc");
  pc::CloseLine(door.Line);
}

// What the wire has not taken when the device closes the line is still sent
// if the caller takes it in time.
TEST(Filter, CloseHandsOverWhatIsPending) {
  pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
  DeviceEnd door;
  Open(door, wire, Utf8Filter());
  wire.WriteRoom = 2;
  EXPECT_EQ(SendFromDevice(door, "\xB0\xB1"), 2u);
  EXPECT_EQ(wire.Sent, "\xE2\x96");
  pc::testing::ResumeAccepting(wire);
  pc::CloseLine(door.Line);
  EXPECT_EQ(wire.Sent, "\xE2\x96\x91\xE2\x96\x92");
}

// The filter's own answers do not wait behind a full buffer of output: they
// take the room kept for them and follow the output in order.
TEST(Filter, TelnetAnswersPassAFullBuffer) {
  pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
  DeviceEnd door;
  Open(door, wire, Telnet());
  pc::testing::StopAccepting(wire);
  const std::string screen(pc::LineBufferBytes, 'x');
  // Full once no more IAC IAC fits: one byte short.
  ASSERT_EQ(SendFromDevice(door, screen), pc::LineBufferBytes - 1);
  pc::testing::Type(wire, "\xFF\xFB\x1F" "k");  // IAC WILL NAWS, which the door refuses
  EXPECT_EQ(testing::ReceiveOnce(door), "k");
  pc::testing::ResumeAccepting(wire);
  pc::TakeHostEvents();
  EXPECT_EQ(wire.Sent, screen.substr(1) + "\xFF\xFE\x1F");  // IAC DONT NAWS
  pc::CloseLine(door.Line);
}

// A byte a filter keeps as it is goes into the buffer without the filter:
// its Encode agrees for each such byte, and a byte at a time takes the room
// a run takes (the most a byte can become), so the pacing is the same.
TEST(Filter, BytesKeptAsTheyAreEncodeAsThemselvesAndTakeARunsRoom) {
  const struct {
    pc::Filter (*Make)();
    size_t RunTaken;
  } filters[] = {{Telnet, pc::LineBufferBytes - 1}, {Utf8Filter, pc::LineBufferBytes - 3}};
  for (const auto& f : filters) {
    pc::Filter filter = f.Make();
    for (int byte = 0; byte < 256; ++byte) {
      if (!(*filter.Ops->KeptBytes)[byte]) continue;
      uint8_t out[8] = {};
      ASSERT_EQ(filter.Ops->Encode(filter.State, static_cast<uint8_t>(byte), out), 1u) << byte;
      EXPECT_EQ(out[0], byte);
    }
    filter.Ops->Free(filter.State);

    pc::testing::MemoryLine& wire = pc::testing::NewMemoryLine();
    DeviceEnd door;
    Open(door, wire, f.Make());
    pc::testing::StopAccepting(wire);
    size_t taken = 0;
    while (taken <= pc::LineBufferBytes && pc::LineSendByte(door.Line, 'x')) ++taken;
    EXPECT_EQ(taken, f.RunTaken);
    pc::testing::ResumeAccepting(wire);
    pc::TakeHostEvents();
    EXPECT_EQ(wire.Sent, std::string(taken, 'x'));
    pc::CloseLine(door.Line);
  }
}

}  // namespace
}  // namespace host

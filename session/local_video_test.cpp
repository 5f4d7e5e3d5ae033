/*
 * Checks the choice of text segment and retrace wait, and the cell writes, on simulated machines.
 * Both tests walk the same adapter table and boot a new machine for each entry. InitLocalVideo has
 * to run after each boot, because FastWrite takes its segment and its wait from the globals that
 * call sets.
 */
#include "session/local_video.h"

#include <gtest/gtest.h>

#include "pc/console.h"
#include "pc/testing/test_machine.h"
#include "pc/video.h"

namespace {

using pc::VideoAdapter;
using pc::testing::ScreenAttr;
using pc::testing::ScreenChar;

struct AdapterCase {
  const char* Name;
  VideoAdapter Adapter;
  uint16_t Segment;
  bool Snow;
};

const AdapterCase AdapterCases[] = {
    {"MDA", VideoAdapter::Mda, 0xB000, false},       {"CGA", VideoAdapter::Cga, 0xB800, true},
    {"EGA", VideoAdapter::Ega, 0xB800, false},       {"monochrome EGA", VideoAdapter::EgaMono, 0xB000, false},
    {"MCGA", VideoAdapter::Mcga, 0xB800, false},     {"VGA", VideoAdapter::Vga, 0xB800, false},
};

void BootWith(VideoAdapter adapter) {
  pc::MachineConfig config;
  config.Adapter = adapter;
  pc::testing::BootTestMachine(config);
}

TEST(InitLocalVideo, ChoosesTheSegmentByModeAndWaitsForRetraceOnlyOnACga) {
  for (const auto& c : AdapterCases) {
    SCOPED_TRACE(c.Name);
    BootWith(c.Adapter);
    InitLocalVideo();
    EXPECT_EQ(TextSegment, c.Segment);
    EXPECT_EQ(SnowWait, c.Snow);
  }
}

// On every adapter, with or without the retrace wait, the cells land on the
// displayed screen and run on into the next row.
TEST(FastWrite, StoresConsecutiveCellsAcrossTheRowEnd) {
  for (const auto& c : AdapterCases) {
    SCOPED_TRACE(c.Name);
    BootWith(c.Adapter);
    InitLocalVideo();
    // Parks the cursor away from the writes, so that the last two checks can show FastWrite leaves
    // it alone.
    pc::GotoXY(4, 5);
    FastWrite("ABCDE", 2, 78, 0x1E);
    // An empty text stores no cell, so (4, 1) keeps attribute 07h.
    FastWrite("", 4, 1, 0x70);
    // Row 2, column 78 is offset 160 + 154 = 314; A to C take 314 to 319, and D falls on 320,
    // which is row 3, column 1.
    const std::pair<int, int> cells[] = {{2, 78}, {2, 79}, {2, 80}, {3, 1}, {3, 2}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(ScreenChar(cells[i].first, cells[i].second), 'A' + i);
      EXPECT_EQ(ScreenAttr(cells[i].first, cells[i].second), 0x1E);
    }
    EXPECT_EQ(ScreenChar(2, 77), ' ');
    EXPECT_EQ(ScreenChar(3, 3), ' ');
    EXPECT_EQ(ScreenAttr(4, 1), 0x07);
    EXPECT_EQ(pc::WhereX(), 4);
    EXPECT_EQ(pc::WhereY(), 5);
  }
}

}  // namespace

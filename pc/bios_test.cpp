/*
 * Boots a test machine in each test and drives the clock, the keyboard and the system services
 * through it. The clock tests choose a start time and a scale, then compute or set host times
 * themselves, so that tick counts can be compared exactly. The keyboard tests either queue keys on
 * the host side, which a service point moves into the buffer, or put them straight into the
 * buffer, and read them back in order.
 */
#include "pc/bios.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/console.h"
#include "pc/cpu.h"
#include "pc/memory.h"
#include "pc/testing/test_machine.h"

namespace pc {
namespace {

using testing::AdvanceHostMicros;
using testing::BootTestMachine;

MachineConfig ClockConfig(double scale, int32_t startSecondsOfDay) {
  MachineConfig config;
  config.ClockScale = scale;
  config.StartSecondsOfDay = startSecondsOfDay;
  return config;
}

TEST(BiosTicks, CountFromTheEmulatedTimeOfDayAtScaleAndWrapAtMidnight) {
  struct Case {
    int32_t Start;
    double Scale;
    int64_t HostMicros;
    uint32_t Ticks;
  } cases[] = {
      {43200, 1.0, 0, 786520},            // noon: half of 1573040
      {43200, 1.0, 1000000, 786538},      // 18.2 ticks a second, truncated
      {43200, 2.0, 10000000, 786884},     // 10 host seconds are 20 emulated ones
      {0, 0.5, 1000000, 9},               // half a second
      {86399, 1.0, 0, 1573021},           // the last second of the day
      {86399, 1.0, 999999, 1573039},      // the last tick
      {86399, 1.0, 1000000, 0},           // midnight
      {86399, 1.0, 2000000, 18},
      {86399, 1.0, 86400000000LL, 1573021},  // a whole day later
  };
  for (const Case& c : cases) {
    // The clock counts from boot, so every case needs its own. At scale 0.5, one host second is
    // 500000 emulated microseconds, and 500000 * 1573040 / 86400000000 = 9.1 gives 9 ticks.
    BootTestMachine(ClockConfig(c.Scale, c.Start));
    AdvanceHostMicros(c.HostMicros);
    EXPECT_EQ(ReadBiosTicks(), c.Ticks) << c.Start << " + " << c.HostMicros << " us at " << c.Scale;
  }
}

TEST(BiosTicks, TestMachineStartsAtNoonByDefault) {
  BootTestMachine();
  EXPECT_EQ(ReadBiosTicks(), TicksPerDay / 2);
}

TEST(BiosTicks, NextTickTimeIsTheFirstHostMicrosecondOfTheNextCount) {
  // At 3.0 one host microsecond spans three emulated ones, and at 0.25 four host microseconds
  // share one, so the search is tried with rounding in both directions.
  for (double scale : {1.0, 3.0, 0.25}) {
    // The count starts at 1573021, so the 19th step reaches 1573040 and wraps to 0.
    BootTestMachine(ClockConfig(scale, 86399));
    int64_t t = 0;
    for (int i = 0; i < 40; ++i) {  // crosses midnight
      int64_t next = NextTickHostMicros(t);
      // This check and the next fix the exact microsecond: the count has changed at next and had
      // not changed one microsecond earlier.
      EXPECT_NE(TicksAt(next), TicksAt(t)) << scale;
      EXPECT_EQ(TicksAt(next - 1), TicksAt(t)) << scale;
      t = next;
    }
  }
}

TEST(Keyboard, HostQueueRefillsTheFifteenKeyBufferWithoutLosingKeys) {
  BootTestMachine();
  std::string text = "the quick brown fox jumps over the lazy dog";
  testing::QueueText(text);
  EXPECT_TRUE(KeyPressed());
  // The text has 43 characters: 15 fill the buffer and 28 stay queued until ReadKey makes room and
  // the next KeyPressed refills it.
  EXPECT_EQ(KeyboardBufferCount(), KeyboardBufferSize);
  EXPECT_EQ(testing::QueuedKeyCount(), static_cast<int>(text.size()) - KeyboardBufferSize);
  std::string read;
  while (KeyPressed()) read += ReadKey();
  EXPECT_EQ(read, text);
  EXPECT_EQ(testing::QueuedKeyCount(), 0);
}

TEST(Keyboard, BufferIsFirstInFirstOutAndRefusesASixteenthKey) {
  BootTestMachine();
  // The values all differ, so a key out of order would show when they are taken.
  for (int i = 0; i < KeyboardBufferSize; ++i) EXPECT_TRUE(KeyboardBufferPut(0x1E00 + i));
  EXPECT_FALSE(KeyboardBufferPut(0x1234));
  for (int i = 0; i < KeyboardBufferSize; ++i) EXPECT_EQ(KeyboardBufferTake(), 0x1E00 + i);
  EXPECT_TRUE(KeyboardBufferEmpty());
  EXPECT_EQ(KeyboardBufferTake(), 0);
}

TEST(Keyboard, ExtendedKeyReadsAsZeroThenItsScanCode) {
  BootTestMachine();
  testing::QueueKey(testing::ExtendedKey(0x44));  // F10
  testing::QueueText("x");
  EXPECT_TRUE(KeyPressed());
  // This read takes the whole keystroke from the buffer and keeps its scan code aside; the read of
  // 0x44 takes that half, ahead of the x still in the buffer.
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0x44);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_FALSE(KeyPressed());
}

TEST(Keyboard, QueueTextGivesEachByteAPlausibleScanCode) {
  struct Case {
    char Ch;
    uint16_t Keystroke;
  } cases[] = {
      {'\r', 0x1C0D}, {'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231}, {'!', 0x0221}, {'0', 0x0B30},
      {' ', 0x3920},  {'q', 0x1071}, {'m', 0x326D}, {'/', 0x352F}, {'?', 0x353F}, {'\x1B', 0x011B},
      {'\b', 0x0E08}, {'\t', 0x0F09}, {'\x03', 0x2E03}, {'\\', 0x2B5C},
  };
  BootTestMachine();
  for (const Case& c : cases) {
    testing::QueueText(std::string(1, c.Ch));
    // Called for its service point, which brings the queued key into the buffer. The key is then
    // taken from the buffer directly, because ReadKey would drop the scan code of an ordinary key.
    KeyPressed();
    EXPECT_EQ(KeyboardBufferTake(), c.Keystroke) << int(c.Ch);
  }
}

TEST(SystemServices, NoConfigurationTableAndAnAtModelByte) {
  testing::BootTestMachine();
  Registers regs;
  regs.AX = 0xC000;
  Intr(0x15, regs);
  EXPECT_TRUE(regs.Carry);
  // On a PC this BIOS address holds the machine's model byte, and FCh means an AT.
  EXPECT_EQ(MemByte(0xF000, 0xFFFE), 0xFC);
}

}  // namespace
}  // namespace pc

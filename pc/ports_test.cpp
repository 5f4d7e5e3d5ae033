#include "pc/ports.h"

#include <gtest/gtest.h>

#include "pc/testing/test_machine.h"

namespace pc {
namespace {

TEST(Ports, UnmappedAddressesReadFFAndMappedOnesSeeTheirOffset) {
  testing::BootTestMachine();
  static uint8_t lastValue;
  static uint16_t lastOffset;
  PortDevice device{[](void* d, uint16_t offset) { return static_cast<uint8_t>(0x40 + offset); },
                    [](void* d, uint16_t offset, uint8_t value) {
                      lastOffset = offset;
                      lastValue = value;
                    },
                    nullptr};
  EXPECT_EQ(In(0x2F8), 0xFF);
  Out(0x2F8, 1);  // nothing there: ignored
  MapPorts(0x2F8, 8, device);
  EXPECT_EQ(In(0x2F8), 0x40);
  EXPECT_EQ(In(0x2FF), 0x47);
  EXPECT_EQ(In(0x300), 0xFF);
  Out(0x2FB, 0x83);
  EXPECT_EQ(lastOffset, 3);
  EXPECT_EQ(lastValue, 0x83);
  UnmapPorts(0x2F8, 8);
  EXPECT_EQ(In(0x2F8), 0xFF);
  // Mapped one address at a time, a device still sees its own offsets, and
  // unmapping the whole range removes every piece.
  for (uint16_t r = 0; r < 8; ++r) MapPorts(0x3F8 + r, 1, device, r);
  EXPECT_EQ(In(0x3FD), 0x45);
  UnmapPorts(0x3F8, 8);
  EXPECT_EQ(In(0x3FD), 0xFF);
  // A range over parts of two others takes both away whole, and leaves a
  // third beside them.
  MapPorts(0x3E8, 8, device);
  MapPorts(0x3F0, 8, device);
  MapPorts(0x3F8, 8, device, 0x10);
  MapPorts(0x3EE, 4, device, 0x20);
  EXPECT_EQ(In(0x3E8), 0xFF);
  EXPECT_EQ(In(0x3EF), 0x61);
  EXPECT_EQ(In(0x3F4), 0xFF);
  EXPECT_EQ(In(0x3F8), 0x50);
  ResetPorts();
  EXPECT_EQ(In(0x3F8), 0xFF);
}

}  // namespace
}  // namespace pc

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
}

}  // namespace
}  // namespace pc

#include "pc/pic.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/testing/test_machine.h"

namespace pc {
namespace {

std::vector<int> delivered;
bool flagInHandler;

void Record(uint8_t vector) {
  delivered.push_back(vector);
  flagInHandler = InterruptsEnabled();
}

template <uint8_t Vector>
void Plain() { Record(Vector); }

// A handler that ends its interrupt as the door's does.
template <uint8_t Vector>
void WithEoi() {
  Record(Vector);
  if (Vector >= 0x70) Out(0xA0, 0x20);
  Out(0x20, 0x20);
}

struct PicTest : ::testing::Test {
  void SetUp() override {
    testing::BootTestMachine();
    delivered.clear();
  }
  static void Unmask(int irq) {
    if (irq < 8) {
      Out(0x21, In(0x21) & ~(1 << irq));
    } else {
      Out(0xA1, In(0xA1) & ~(1 << (irq - 8)));
    }
  }
  static void Pulse(int irq) {
    SetIrqLine(irq, false);
    SetIrqLine(irq, true);
  }
};

TEST_F(PicTest, StartMasksOpenTimerKeyboardAndCascadeOnly) {
  EXPECT_EQ(In(0x21), 0xF8);
  EXPECT_EQ(In(0xA1), 0xFF);
  Out(0x21, 0x5A);
  EXPECT_EQ(In(0x21), 0x5A);
}

TEST_F(PicTest, AMaskedRequestWaitsUntilUnmasked) {
  SetIntVec(0x0C, Plain<0x0C>);
  SetIrqLine(4, true);
  Out(0x80, 0);  // a service point
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(In(0x20) & 0x10, 0x10);  // requested
  Unmask(4);
  EXPECT_EQ(delivered, std::vector<int>{0x0C});
  EXPECT_FALSE(flagInHandler);
  EXPECT_TRUE(InterruptsEnabled());
  EXPECT_EQ(In(0x20) & 0x10, 0);
}

TEST_F(PicTest, OnlyARisingEdgeRequests) {
  SetIntVec(0x0B, WithEoi<0x0B>);
  Unmask(3);
  SetIrqLine(3, true);
  SetIrqLine(3, true);  // still high: no new edge
  Out(0x80, 0);
  Out(0x80, 0);
  EXPECT_EQ(delivered.size(), 1u);
  Pulse(3);
  Out(0x80, 0);
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(PicTest, InServiceBlocksItsLevelUntilEndOfInterrupt) {
  SetIntVec(0x0C, Plain<0x0C>);  // returns without EOI
  Unmask(4);
  Pulse(4);
  Out(0x80, 0);
  Pulse(4);
  Out(0x80, 0);
  EXPECT_EQ(delivered.size(), 1u);
  Out(0x20, 0x0B);  // OCW3: read the in-service register
  EXPECT_EQ(In(0x20), 0x10);
  Out(0x20, 0x20);  // the pending second request goes in at once
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(PicTest, HigherPriorityFirstAndAboveWhatIsInService) {
  SetIntVec(0x09, Plain<0x09>);
  SetIntVec(0x0B, Plain<0x0B>);
  SetIntVec(0x0C, Plain<0x0C>);
  SetIntVec(0x72, Plain<0x72>);
  for (int irq : {1, 3, 4, 10}) Unmask(irq);
  bool was = DisableInterrupts();
  Pulse(4);
  Pulse(3);
  Out(0x80, 0);
  EXPECT_TRUE(delivered.empty());  // the flag is clear
  RestoreInterrupts(was);
  // IRQ 3 outranks 4, and 4 waits behind 3 in service.
  EXPECT_EQ(delivered, std::vector<int>{0x0B});
  Pulse(10);  // the slave sits at IRQ 2: above 3
  Out(0x80, 0);
  Pulse(1);
  Out(0x80, 0);
  EXPECT_EQ(delivered, (std::vector<int>{0x0B, 0x72, 0x09}));
  // Non-specific EOIs end the highest in service first: 1, then 2 and 3.
  Out(0x20, 0x20);
  Out(0xA0, 0x20);
  Out(0x20, 0x20);
  EXPECT_EQ(delivered.size(), 3u);
  Out(0x20, 0x20);
  EXPECT_EQ(delivered, (std::vector<int>{0x0B, 0x72, 0x09, 0x0C}));
}

TEST_F(PicTest, SlaveInterruptsNeedTheCascadeOpenAndEndOnBothControllers) {
  SetIntVec(0x72, WithEoi<0x72>);
  SetIntVec(0x77, WithEoi<0x77>);
  Out(0x21, In(0x21) | 0x04);  // cascade closed
  Unmask(10);
  Unmask(15);
  Pulse(10);
  Out(0x80, 0);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(In(0xA0) & 0x04, 0x04);
  Unmask(2);
  EXPECT_EQ(delivered, std::vector<int>{0x72});
  Pulse(15);
  Pulse(10);
  Out(0x80, 0);
  EXPECT_EQ(delivered, (std::vector<int>{0x72, 0x72, 0x77}));
  Out(0x20, 0x0B);
  EXPECT_EQ(In(0x20), 0);
  Out(0xA0, 0x0B);
  EXPECT_EQ(In(0xA0), 0);
}

TEST_F(PicTest, ReinitialisationSetsTheVectorBase) {
  SetIntVec(0x54, Plain<0x54>);
  Out(0x20, 0x11);  // ICW1 with ICW4
  Out(0x21, 0x50);  // ICW2: base 50h
  Out(0x21, 0x04);  // ICW3
  Out(0x21, 0x01);  // ICW4
  EXPECT_EQ(In(0x21), 0x00);
  Pulse(4);
  Out(0x80, 0);
  EXPECT_EQ(delivered, std::vector<int>{0x54});
}

}  // namespace
}  // namespace pc

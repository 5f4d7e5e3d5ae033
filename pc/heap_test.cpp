#include "pc/heap.h"

#include <gtest/gtest.h>

#include "pc/testing/test_machine.h"

namespace pc {
namespace {

TEST(Heap, AllocationsCountAgainstTheBudgetAndFailBeyondIt) {
  MachineConfig config;
  config.HeapBytes = 1000;
  testing::BootTestMachine(config);
  EXPECT_EQ(HeapFreeBytes(), 1000u);
  void* a;
  void* b;
  void* c;
  ASSERT_TRUE(HeapAlloc(a, 600));
  EXPECT_EQ(HeapFreeBytes(), 400u);
  EXPECT_FALSE(HeapAlloc(b, 401));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(HeapFreeBytes(), 400u);
  ASSERT_TRUE(HeapAlloc(b, 400));
  EXPECT_EQ(HeapFreeBytes(), 0u);
  EXPECT_FALSE(HeapAlloc(c, 1));
  HeapFree(a, 600);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(HeapFreeBytes(), 600u);
  HeapFree(a, 600);  // an empty pointer is left alone
  EXPECT_EQ(HeapFreeBytes(), 600u);
  HeapFree(b, 400);
  EXPECT_EQ(HeapFreeBytes(), 1000u);
}

TEST(Heap, BootSetsTheConfiguredBudget) {
  testing::BootTestMachine();
  EXPECT_EQ(HeapFreeBytes(), 400u * 1024);
}

// A program that ends without freeing its blocks leaves them to the next boot
// (or PowerOff); its stale pointers then free nothing a second time.
TEST(Heap, BootAndPowerOffFreeWhatIsStillAllocated) {
  MachineConfig config;
  config.HeapBytes = 1000;
  testing::BootTestMachine(config);
  void* stale;
  ASSERT_TRUE(HeapAlloc(stale, 300));
  testing::BootTestMachine(config);
  EXPECT_EQ(HeapFreeBytes(), 1000u);
  void* held;
  ASSERT_TRUE(HeapAlloc(held, 100));
  void* kept = held;
  if (stale != kept) {  // the host heap may hand the same address out again
    HeapFree(stale, 300);
    EXPECT_EQ(stale, nullptr);
    EXPECT_EQ(HeapFreeBytes(), 900u);
  }
  PowerOff();
  HeapFree(held, 100);
  EXPECT_EQ(HeapFreeBytes(), 0u);  // powered off: no budget until the next boot
}

}  // namespace
}  // namespace pc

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

}  // namespace
}  // namespace pc

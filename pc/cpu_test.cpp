#include "pc/cpu.h"

#include <gtest/gtest.h>

#include "pc/testing/test_machine.h"

namespace pc {
namespace {

bool flagInHandler = true;  // the handler clears it when it runs with the flag clear

TEST(Cpu, DeliverInterruptClearsTheFlagOnlyWhileTheHandlerRuns) {
  testing::BootTestMachine();
  EXPECT_EQ(GetIntVec(0x33), DefaultInterruptHandler);
  SetIntVec(0x33, [] { flagInHandler = InterruptsEnabled(); });
  DeliverInterrupt(0x33);
  EXPECT_FALSE(flagInHandler);
  EXPECT_TRUE(InterruptsEnabled());
  EXPECT_TRUE(DisableInterrupts());
  EXPECT_FALSE(DisableInterrupts());
  RestoreInterrupts(false);
  EXPECT_FALSE(InterruptsEnabled());
  RestoreInterrupts(true);
  EXPECT_TRUE(InterruptsEnabled());
}

}  // namespace
}  // namespace pc

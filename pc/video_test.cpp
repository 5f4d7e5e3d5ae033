/*
 * Runs the INT 10h handler through the emulated interrupt and calls the text-memory functions
 * directly, checking what each adapter answers. The cursor, both text buffers and the change
 * counter are shared by the whole program, so every test boots a machine first and gets them back
 * in their starting state. Queries go through one helper that returns the registers after the
 * interrupt. An unanswered query is recognised by its inputs coming back, so the tests pass in
 * values that no answer would contain.
 */
#include "pc/video.h"

#include <gtest/gtest.h>

#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/testing/test_machine.h"

namespace pc {
namespace {

void Boot(VideoAdapter adapter) {
  MachineConfig config;
  config.Adapter = adapter;
  testing::BootTestMachine(config);
}

// Hands back the register block as the interrupt left it; a function that answers nothing
// therefore returns exactly the arguments given here.
Registers Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers regs;
  regs.AX = ax;
  regs.BX = bx;
  regs.CX = cx;
  regs.DX = dx;
  Intr(0x10, regs);
  return regs;
}

bool Same(const Registers& a, const Registers& b) {
  return a.AX == b.AX && a.BX == b.BX && a.CX == b.CX && a.DX == b.DX && a.Carry == b.Carry;
}

// The adapter classification the door makes: 0 MDA, 1 CGA, 2 EGA, 3 MCGA, 4 VGA.
int Classify(uint8_t mode) {
  // VGA must be ruled out first because it answers all three queries: asked in another order, it
  // would pass for an MCGA or an EGA.
  if (Call(0x1C00, 0, 0xFFFF).AL() == 0x1C) return 4;
  if (Call(0x1200, 0x0032).AL() == 0x12) return 3;
  // BH=FFh and CX=FFFFh mark an unanswered call. EGA-mono returns BX=0103h, so BH is 1 and agrees
  // with mode 7; a CGA leaves CX at FFFFh and falls through to the mode test.
  Registers ega = Call(0x1200, 0xFF10, 0xFFFF);
  if (ega.CX != 0xFFFF && ega.BH() <= 1 && (ega.BH() == 1) == (mode == 7)) return 2;
  return mode == 7 ? 0 : 1;
}

TEST(VideoBios, EachAdapterAnswersOnlyItsOwnQueries) {
  struct Case {
    VideoAdapter Adapter;
    uint8_t Mode;
    bool StateSize, Mcga, EgaInfo;
    int Class;
  } cases[] = {
      {VideoAdapter::Mda, 7, false, false, false, 0},    {VideoAdapter::Cga, 3, false, false, false, 1},
      {VideoAdapter::Ega, 3, false, false, true, 2},     {VideoAdapter::EgaMono, 7, false, false, true, 2},
      {VideoAdapter::Mcga, 3, false, true, false, 3},    {VideoAdapter::Vga, 3, true, true, true, 4},
  };
  for (const Case& c : cases) {
    Boot(c.Adapter);
    int a = static_cast<int>(c.Adapter);
    // BX goes in as 1234h to show that BH, the page number, is cleared: the handler leaves 0034h.
    Registers mode = Call(0x0F00, 0x1234);
    EXPECT_EQ(mode.AL(), c.Mode) << a;
    EXPECT_EQ(mode.AH(), 80) << a;
    EXPECT_EQ(mode.BH(), 0) << a;
    EXPECT_EQ(DisplayedSegment(), c.Mode == 7 ? MonoSegment : ColourSegment) << a;

    Registers stateSize = Call(0x1C00, 0, 0xFFFF);
    EXPECT_EQ(stateSize.AL() == 0x1C, c.StateSize) << a;

    Registers mcga = Call(0x1200, 0x0032);
    EXPECT_EQ(mcga.AL() == 0x12, c.Mcga) << a;

    Registers ega = Call(0x1200, 0xFF10, 0xFFFF);
    EXPECT_EQ(ega.CX != 0xFFFF, c.EgaInfo) << a;
    if (c.EgaInfo) {
      EXPECT_EQ(ega.BH(), c.Mode == 7 ? 1 : 0) << a;
    } else {
      EXPECT_EQ(ega.BX, 0xFF10) << a;
      EXPECT_EQ(ega.AX, 0x1200) << a;
    }
    EXPECT_EQ(Classify(c.Mode), c.Class) << a;

    // A BIOS looks only at the function registers: another state mask, the
    // "off" form of the addressing call, other BH and CX all get the same
    // answers.
    EXPECT_EQ(Call(0x1C00, 0, 0x0007).AL() == 0x1C, c.StateSize) << a;
    EXPECT_EQ(Call(0x1201, 0x0032).AL() == 0x12, c.Mcga) << a;
    // CX now starts at 1234h, which is neither of the answers 0009h and 000Bh, so any change means
    // the query was answered.
    Registers plainEga = Call(0x1200, 0x0010, 0x1234);
    EXPECT_EQ(plainEga.CX != 0x1234, c.EgaInfo) << a;
    if (c.EgaInfo) {
      EXPECT_EQ(plainEga.BX, ega.BX) << a;
    }
  }
}

TEST(VideoBios, UnansweredQueriesLeaveEveryRegisterAsItWas) {
  Boot(VideoAdapter::Cga);
  for (auto [ax, bx, cx] : {std::tuple{0x1C00, 0, 0xFFFF}, {0x1200, 0x32, 0}, {0x1200, 0xFF10, 0xFFFF}}) {
    Registers before;
    before.AX = ax;
    before.BX = bx;
    before.CX = cx;
    // No query takes DX as input; the pattern is there to expose a stray write.
    before.DX = 0x5555;
    Registers after = before;
    Intr(0x10, after);
    EXPECT_TRUE(Same(before, after)) << std::hex << ax << " " << bx;
  }
}

TEST(VideoBios, CursorShapeAndPositionOfPageZero) {
  Boot(VideoAdapter::Vga);
  EXPECT_TRUE(CursorVisible());
  // CH is the start line, and its bit 20h hides the cursor.
  Call(0x0100, 0, 0x2000);
  EXPECT_FALSE(CursorVisible());
  Call(0x0100, 0, 0x0607);
  EXPECT_TRUE(CursorVisible());
  Call(0x0200, 0x0000, 0, 0x1802);  // row 24, column 2
  Call(0x0200, 0x0100, 0, 0x0101);  // page 1: not the displayed cursor
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 2);
  Registers read = Call(0x0300);
  EXPECT_EQ(read.DX, 0x1802);
  EXPECT_EQ(read.CX, 0x0607);
}

TEST(TextMemory, StoresInsideTheScreenOnlyAndCountChanges) {
  Boot(VideoAdapter::Vga);
  uint64_t before = ScreenGeneration();
  // Offset 3998 is the last whole cell of 80 x 25 x 2 = 4000 bytes.
  StoreVideoWord(ColourSegment, 3998, 0x1F41);
  EXPECT_EQ(LoadVideoWord(ColourSegment, 3998), 0x1F41);
  EXPECT_EQ(TextMemory(ColourSegment)[3998], 0x41);
  EXPECT_EQ(TextMemory(ColourSegment)[3999], 0x1F);
  EXPECT_GT(ScreenGeneration(), before);
  before = ScreenGeneration();
  // An odd offset is allowed in general, but at 3999 the attribute byte would fall beyond the
  // buffer, so the whole word is dropped.
  StoreVideoWord(ColourSegment, 3999, 0x1F42);
  StoreVideoWord(ColourSegment, 4000, 0x1F42);
  EXPECT_EQ(LoadVideoWord(ColourSegment, 4000), 0);
  EXPECT_EQ(ScreenGeneration(), before);
  EXPECT_EQ(LoadVideoWord(MonoSegment, 3998), 0x0720);  // the segments are separate
}

// The status port sits where the adapter has it: 3DAh on a colour adapter,
// 3BAh on a monochrome one; the other address has nothing behind it.
TEST(StatusPort, RetraceBitsChangeWithinAFewReadsAtTheAdaptersAddress) {
  struct Case {
    VideoAdapter Adapter;
    uint16_t Status, Unmapped;
  } cases[] = {
      {VideoAdapter::Cga, 0x3DA, 0x3BA},    {VideoAdapter::Vga, 0x3DA, 0x3BA},
      {VideoAdapter::Mda, 0x3BA, 0x3DA},    {VideoAdapter::EgaMono, 0x3BA, 0x3DA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Adapter));
    Boot(c.Adapter);
    for (uint8_t bit : {0x01, 0x08}) {
      // Waiting for set, clear and set again covers both edges whatever phase the previous wait
      // ended in.
      for (bool wanted : {true, false, true}) {
        // The limit of 8 turns a stuck bit into a failure instead of an endless loop.
        int reads = 0;
        while (((In(c.Status) & bit) != 0) != wanted) ASSERT_LT(++reads, 8) << int(bit);
      }
    }
    // The MDA case follows VGA, so this also requires a new boot to drop the port mapped for the
    // previous adapter.
    EXPECT_EQ(In(c.Unmapped), 0xFF);
  }
}

}  // namespace
}  // namespace pc

/*
 * Ends small program bodies by return, by Halt and by a run-time error, and checks the exit code,
 * the order of the exit procedures and the text on the screen. Exit procedures are plain function
 * pointers, so the lambdas here capture nothing and share the saved chain heads and the order
 * string at file level. The last test drives the deferred stop directly, without a program body.
 */
#include "pc/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pc/console.h"
#include "pc/testing/test_machine.h"

namespace pc {
namespace {

std::string order;
ExitProcedure savedA, savedB, savedC;

// The saved head must go back: RunExitChain clears ExitProc before the call, so a procedure that
// left it null would end the chain there.
void ExitA() { ExitProc = savedA; order += 'A'; }
void ExitB() { ExitProc = savedB; order += 'B'; }
void ExitC() { ExitProc = savedC; order += 'C'; }

// Three modules registering as units do at start-up.
void RegisterThree() {
  savedA = ExitProc; ExitProc = ExitA;
  savedB = ExitProc; ExitProc = ExitB;
  savedC = ExitProc; ExitProc = ExitC;
}

TEST(ProgramEnd, ExitChainRunsLastRegisteredFirstAtEveryKindOfEnd) {
  struct Case {
    void (*Body)();
    int Code;
  } cases[] = {
      {[] { RegisterThree(); }, 0},
      {[] { RegisterThree(); Halt(7); }, 7},
      {[] { RegisterThree(); RunError(201); }, 201},
  };
  for (const Case& c : cases) {
    testing::BootTestMachine();
    order.clear();
    EXPECT_EQ(testing::RunToEnd(c.Body), c.Code);
    EXPECT_EQ(order, "CBA");
    EXPECT_EQ(ExitProc, nullptr);
  }
}

TEST(ProgramEnd, HaltInAnExitProcedureSetsTheCodeAndTheRestOfTheChainStillRuns) {
  testing::BootTestMachine();
  order.clear();
  int code = testing::RunToEnd([] {
    savedA = ExitProc; ExitProc = ExitA;
    // The head goes back before Halt, which throws and would skip it. RunExitChain catches the
    // throw, takes 3 as the code and goes on with ExitA.
    savedB = ExitProc; ExitProc = [] { ExitProc = savedB; order += 'H'; Halt(3); };
    savedC = ExitProc; ExitProc = ExitC;
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(order, "CHA");
}

TEST(ProgramEnd, HaltUnwindsToTheCallerOutsideRunProgram) {
  testing::BootTestMachine();
  try {
    Halt(42);
    FAIL() << "Halt returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.Code, 42);
  }
  EXPECT_EQ(ExitCode, 42);
}

const std::source_location errorSite = std::source_location::current();

TEST(ProgramEnd, RunErrorWritesItsLineAfterTheExitChain) {
  testing::BootTestMachine();
  int code = testing::RunToEnd([] {
    savedA = ExitProc;
    ExitProc = [] { ExitProc = savedA; WriteLine("closing"); };
    RunError(106, errorSite);
  });
  EXPECT_EQ(code, 106);
  uint32_t address = CodeAddress(errorSite);
  char text[40];
  std::snprintf(text, sizeof text, "Runtime error 106 at %04X:%04X.", address >> 16, address & 0xFFFF);
  EXPECT_EQ(testing::ScreenRow(1).substr(0, 7), "closing");
  EXPECT_EQ(testing::ScreenRow(2), std::string(text) + std::string(80 - std::strlen(text), ' '));
  EXPECT_EQ(WhereY(), 3);  // the line ends with CR LF
}

TEST(ProgramEnd, CodeAddressIsFixedPerCallSite) {
  // The default argument is evaluated at each call, so the location is the caller's. The offset is
  // line * 16 + column % 16, so calls on neighbouring lines differ by 1 to 31.
  auto here = [](std::source_location where = std::source_location::current()) { return CodeAddress(where); };
  uint32_t first[2], second[2];
  for (int i = 0; i < 2; ++i) {
    first[i] = here();
    second[i] = here();
  }
  EXPECT_EQ(first[0], first[1]);
  EXPECT_EQ(second[0], second[1]);
  EXPECT_NE(first[0], second[0]);
}

TEST(ProgramEnd, HaltAfterARunErrorEndsWithoutTheErrorLine) {
  testing::BootTestMachine();
  int code = testing::RunToEnd([] {
    savedA = ExitProc;
    // Halt clears the pending error, so no error line is written, and code 0 replaces 2.
    ExitProc = [] { ExitProc = savedA; Halt(0); };
    RunError(2);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testing::ScreenRow(1), std::string(80, ' '));
}

TEST(ProgramEnd, IoCheckStopsOnlyOnAnError) {
  testing::BootTestMachine();
  EXPECT_EQ(testing::RunToEnd([] { IoCheck(0); }), 0);
  EXPECT_EQ(testing::RunToEnd([] { IoCheck(2); WriteLine("not reached"); }), 2);
  // The trailing space rules out a longer code such as 20. The address further on varies with the
  // call's line, so it is not compared.
  EXPECT_EQ(testing::ScreenRow(1).substr(0, 16), "Runtime error 2 ");
}

}  // namespace
}  // namespace pc

namespace {
int stoppedWith;
void NoteStop(int signal) { stoppedWith = signal; }
}  // namespace

// A stop the host asks for inside whole work waits for the work's end; the
// first one asked for is the one made, and outside such work none waits.
TEST(ProgramEnd, AStopInsideWholeWorkComesAtItsEnd) {
  stoppedWith = 0;
  EXPECT_FALSE(pc::DeferStop(15, NoteStop));
  pc::BeginWholeWork();
  EXPECT_FALSE(pc::StopDeferred());
  EXPECT_TRUE(pc::DeferStop(15, NoteStop));
  // This also answers true but keeps the first stop: 15 stays noted and 2 is dropped.
  EXPECT_TRUE(pc::DeferStop(2, NoteStop));
  EXPECT_TRUE(pc::StopDeferred());
  EXPECT_EQ(stoppedWith, 0);
  pc::EndWholeWork();
  EXPECT_EQ(stoppedWith, 15);
  EXPECT_FALSE(pc::StopDeferred());
  stoppedWith = 0;
  // EndWholeWork forgets the stop before making it, so a second piece of work ends without
  // repeating it.
  pc::BeginWholeWork();
  pc::EndWholeWork();
  EXPECT_EQ(stoppedWith, 0);
}

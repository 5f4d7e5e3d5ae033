// How the program ends: the exit-procedure chain, Halt, and the run-time
// error stop.
#pragma once
#include <cstdint>
#include <source_location>

namespace pc {

using ExitProcedure = void (*)();

// Head of the exit chain. A module registers by saving the current head and
// storing its own procedure; its procedure first puts the saved head back.
// At every end RunProgram calls the head until the chain is empty, so all
// registered procedures run, last registered first.
extern ExitProcedure ExitProc;

// The code the program ends with; Halt and RunError set it.
extern int ExitCode;

// Thrown by Halt to unwind to RunProgram; only RunProgram and tests catch it.
struct ProgramEnd {
  int Code;
};

// True while the exit chain runs after a run-time error (false after Halt).
bool RunErrorPending();

// Called by the host when it stops the program without its exit chain (on a
// signal), with the signal and the exit code it ends with, so that the
// program can note its end; nothing when unset. Boot leaves it as it is.
extern void (*OnHostStop)(int signal, int exitCode);

// A piece of work that a stop on a signal must not cut in two (an order
// being filed, or kept when it cannot be). Between BeginWholeWork and
// EndWholeWork, DeferStop notes the stop the host was about to make (`stop`
// with `signal`) and answers true, so the host lets the program go on;
// StopDeferred tells a wait inside the work to end early, and EndWholeWork
// makes the stop. Outside such work DeferStop answers false and the host
// stops at once. RunProgram starts with none.
void BeginWholeWork();
void EndWholeWork();
bool DeferStop(int signal, void (*stop)(int signal));
bool StopDeferred();

// Runs the program body, catches its end, runs the exit chain, writes the
// run-time error line when there is one, and answers the exit code.
int RunProgram(void (*body)());

// Ends the program with this exit code.
[[noreturn]] void Halt(int code);

// Ends the program with a run-time error: after the exit chain the console
// shows "Runtime error N at SSSS:OOOO." and the exit code is N. The location
// is derived from the call site, so it is fixed per call site.
[[noreturn]] void RunError(int code, std::source_location where = std::source_location::current());

// The I/O-error stop: a nonzero DOS error from a file operation ends the
// program with that run-time error; 0 returns.
void IoCheck(int error, std::source_location where = std::source_location::current());

// "SSSS:OOOO" for a call site, as RunError writes it (exposed for tests).
uint32_t CodeAddress(const std::source_location& where);

}  // namespace pc

// Program end: the exit chain, Halt and the run-time error stop.
#include "pc/program.h"

#include <cstdio>
#include <string_view>

#include "pc/console.h"

namespace pc {

ExitProcedure ExitProc = nullptr;
int ExitCode = 0;
void (*OnHostStop)(int signal, int exitCode) = nullptr;

namespace {
// Set by RunError, cleared by Halt (as a Halt in an exit procedure after a
// run-time error ends the program normally with its own code).
bool errorPending;
uint32_t errorAddress;

// Calls the head of the chain until it is empty. A procedure that ends
// the program itself only changes the exit code; the rest still run.
void RunExitChain() {
  while (ExitProc != nullptr) {
    ExitProcedure p = ExitProc;
    ExitProc = nullptr;
    try {
      p();
    } catch (const ProgramEnd& end) {
      ExitCode = end.Code;
    }
  }
}
}  // namespace

bool RunErrorPending() { return errorPending; }

namespace {
bool inWholeWork;
int deferredSignal;
void (*deferredStop)(int signal);
}  // namespace

void BeginWholeWork() { inWholeWork = true; }

void EndWholeWork() {
  inWholeWork = false;
  void (*stop)(int) = deferredStop;
  deferredStop = nullptr;
  if (stop) stop(deferredSignal);
}

bool DeferStop(int signal, void (*stop)(int signal)) {
  if (!inWholeWork) return false;
  if (!deferredStop) deferredSignal = signal, deferredStop = stop;
  return true;
}

bool StopDeferred() { return deferredStop != nullptr; }

int RunProgram(void (*body)()) {
  ExitCode = 0;
  errorPending = false;
  inWholeWork = false;
  deferredStop = nullptr;
  try {
    body();
  } catch (const ProgramEnd& end) {
    ExitCode = end.Code;
  }
  RunExitChain();
  if (errorPending) {
    char line[48];
    std::snprintf(line, sizeof line, "Runtime error %d at %04X:%04X.", ExitCode, errorAddress >> 16,
                  errorAddress & 0xFFFF);
    WriteLine(line);
  }
  return ExitCode;
}

void Halt(int code) {
  errorPending = false;
  ExitCode = code;
  throw ProgramEnd{code};
}

void RunError(int code, std::source_location where) {
  errorPending = true;
  errorAddress = CodeAddress(where);
  ExitCode = code;
  throw ProgramEnd{code};
}

void IoCheck(int error, std::source_location where) {
  if (error != 0) RunError(error, where);
}

// The segment from the source file's name (without its directory, so the
// address does not depend on where the tree was built), the offset from the
// line and column.
uint32_t CodeAddress(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (size_t slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  uint16_t segment = static_cast<uint16_t>((hash >> 16) ^ hash) & 0x0FFF;
  uint16_t offset = static_cast<uint16_t>(where.line() * 16 + where.column() % 16);
  return static_cast<uint32_t>(segment) << 16 | offset;
}

}  // namespace pc

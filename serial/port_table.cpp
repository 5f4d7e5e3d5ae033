// The driver table with its stubs, the port slots, the exit procedure that
// closes every port still open, and the small shared utilities.
#include "pc/heap.h"
#include "pc/program.h"
#include "serial/port.h"

uint16_t PortStatus;
PortDriver Driver;
PortRef PortSlots[PortSlotCount + 1];

namespace {

pc::ExitProcedure PreviousExitProc;

// Runs at every program end: closes the ports still listed, in slot order.
// Each CloseProc gets the slot itself, so closing empties it.
void ClosePortsAtExit() {
  pc::ExitProc = PreviousExitProc;
  for (int slot = 1; slot <= PortSlotCount; ++slot)
    if (PortSlots[slot]) PortSlots[slot]->CloseProc(PortSlots[slot]);
}

// An entry's stub: reports that no driver is installed, leaves every
// out-argument alone and answers false or 0.
template <typename Entry>
struct StubOf;
template <typename Result, typename... Args>
struct StubOf<Result (*)(Args...)> {
  static Result Run(Args...) {
    PortStatus = StatusNoDriver;
    return Result();
  }
};
template <typename Entry>
void Stub(Entry& entry) {
  entry = StubOf<Entry>::Run;
}

}  // namespace

void InitPortTable() {
  Stub(Driver.OpenPort);
  Stub(Driver.InitPort);
  Stub(Driver.DonePort);
  Stub(Driver.SetLine);
  Stub(Driver.GetLine);
  Stub(Driver.SetModemLines);
  Stub(Driver.GetModemLines);
  Stub(Driver.GetChar);
  Stub(Driver.PeekChar);
  Stub(Driver.PutChar);
  Stub(Driver.StartTransmit);
  Stub(Driver.CharReady);
  Stub(Driver.TransmitReady);
  Stub(Driver.SendBreak);
  Stub(Driver.ActivatePort);
  Stub(Driver.DeactivatePort);
  Stub(Driver.SaveUart);
  Stub(Driver.RestoreUart);
  Driver.ReportError = ReportError;  // this table's own operation, never a stub
  Stub(Driver.LineStatus);
  Stub(Driver.ModemStatus);
  Stub(Driver.SetHardwareFlow);
  Stub(Driver.HardwareFlowState);
  Stub(Driver.SetSoftwareFlow);
  Stub(Driver.SoftwareFlowState);
  Stub(Driver.SetFlowChars);
  Stub(Driver.BufferStatus);
  Stub(Driver.FlushBuffers);
  Stub(Driver.SetPortDefaults);
  for (PortRef& slot : PortSlots) slot = nullptr;
  PreviousExitProc = pc::ExitProc;
  pc::ExitProc = ClosePortsAtExit;
}

void NoErrorProc(void*, uint16_t&) {}

bool NeverAbort() { return false; }

void ReportError(PortRef port, uint16_t code) {
  PortStatus = code;
  if (port->ErrorProc != NoErrorProc) port->ErrorProc(port->ErrorData, code);
}

bool AllocBlock(void*& p, uint16_t size) { return pc::HeapAlloc(p, size); }

void FreeBlock(void*& p, uint16_t size) {
  if (p) pc::HeapFree(p, size);
}

bool InRange(uint16_t value, uint16_t min, uint16_t max) { return min <= value && value <= max; }

void ResetPortTable() {
  PortStatus = 0;
  Driver = PortDriver{};
  for (PortRef& slot : PortSlots) slot = nullptr;
  PreviousExitProc = nullptr;
}

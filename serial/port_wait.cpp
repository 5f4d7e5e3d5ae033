// The waits and line operations the door uses on an open port; they reach
// the UART only through the driver table and the record.
#include "serial/port_wait.h"

#include "pc/cpu.h"
#include "pc/machine.h"

namespace {

constexpr uint8_t McrDtr = 0x01;
constexpr uint8_t McrRts = 0x02;
constexpr uint8_t MsrCarrier = 0x80;

}  // namespace

bool TimeoutOrAbort(PortRef port, const EventTimer& timer) {
  if (TimerExpired(timer)) {
    PortStatus = StatusTimeout;
    return true;
  }
  if (port->AbortProc()) {
    PortStatus = StatusAborted;
    return true;
  }
  return false;
}

uint16_t OutputFree(PortRef port) {
  uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  Driver.BufferStatus(port, inFree, outFree, inUsed, outUsed);
  return outFree;
}

uint16_t OutputUsed(PortRef port) {
  uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  Driver.BufferStatus(port, inFree, outFree, inUsed, outUsed);
  return outUsed;
}

void DrainOutput(PortRef port, uint16_t ticks) {
  PortStatus = 0;
  EventTimer timer;
  NewTimer(timer, ticks);
  // The interrupt handler empties the ring; in between the machine sleeps
  // until the line takes more or the time is up.
  while (PortStatus == 0 && port->OutCount != 0 && !TimeoutOrAbort(port, timer))
    pc::ReleaseTimeSlice(TicksUntilExpired(timer));
  if (PortStatus == StatusTimeout) ReportError(port, StatusDrainTimeout);
  else if (PortStatus == StatusAborted) ReportError(port, StatusDrainAborted);
}

void SetDTR(PortRef port, bool state) { Driver.SetModemLines(port, state, port->McrCopy & McrRts); }

void SetRTS(PortRef port, bool state) { Driver.SetModemLines(port, port->McrCopy & McrDtr, state); }

uint8_t FetchModemStatus(PortRef port, uint8_t keepMask) {
  bool wasEnabled = pc::DisableInterrupts();
  uint8_t status = Driver.ModemStatus(port);
  port->MsrCopy &= keepMask;
  pc::RestoreInterrupts(wasEnabled);
  return status;
}

bool CarrierDetect(PortRef port) { return FetchModemStatus(port, 0xFF) & MsrCarrier; }

void ClearOptions(PortRef port, uint16_t mask) { port->Options &= ~(mask & ~OptionSlaveController); }

// Switching line flow and XON/XOFF flow control on and off, and their state.
#include "serial/flow.h"

#include "serial/uart_isr.h"

namespace {

// The full mark is the upper bound for the resume mark, so their order is checked along with their
// range: 50 and 51 fail. A ring smaller than 10 bytes has no valid marks.
bool MarksValid(PortRef port, uint16_t fullMark, uint16_t resumeMark) {
  return InRange(fullMark, 10, port->InSize) && InRange(resumeMark, 10, fullMark);
}

// Adds a line to a flow set when its option bit is given; its level is high
// unless the option's low-level bit is given too.
void WatchLine(uint8_t& lines, uint8_t& levels, uint16_t options, uint16_t option, uint16_t lowLevel, uint8_t line) {
  if (!(options & option)) return;
  // Bits are only ever added here, so the caller has to clear both bytes first or lines from an
  // earlier setting would stay watched.
  lines |= line;
  if (!(options & lowLevel)) levels |= line;
}

}  // namespace

void SetHardwareFlow(PortRef port, bool enable, uint16_t fullMark, uint16_t resumeMark, uint16_t options) {
  PortStatus = 0;
  if (!enable) {
    // Empty line sets are what mark line flow as off; levels, marks and holds keep their values.
    port->HwRxLines = 0;
    port->HwTxLines = 0;
    return;
  }
  if (options == 0) {
    ReportError(port, StatusNoFlowOption);
    return;
  }
  if (!MarksValid(port, fullMark, resumeMark)) {
    ReportError(port, StatusBadMark);
    return;
  }
  port->HwTxLines = port->HwTxLevels = 0;
  // The masks match the UART's own bits: 20h and 10h in modem status, 01h and 02h in modem
  // control. Options 88h watch CTS with its level bit left at 0.
  WatchLine(port->HwTxLines, port->HwTxLevels, options, 0x04, 0x40, 0x20);  // DSR
  WatchLine(port->HwTxLines, port->HwTxLevels, options, 0x08, 0x80, 0x10);  // CTS
  port->HwRxLines = port->HwRxLevels = 0;
  WatchLine(port->HwRxLines, port->HwRxLevels, options, 0x01, 0x10, 0x01);  // DTR
  WatchLine(port->HwRxLines, port->HwRxLevels, options, 0x02, 0x20, 0x02);  // RTS
  port->HwFullMark = fullMark;
  port->HwResumeMark = resumeMark;
}

// Returns 0 for off, 1 for running freely, 2 for output held, 3 for input stopped and 4 for both.
uint8_t HardwareFlowState(PortRef port) {
  if (port->HwRxLines == 0 && port->HwTxLines == 0) return 0;
  bool held = port->TxHold == 1;
  if (port->HwRxStopped && held) return 4;
  if (held) return 2;
  if (port->HwRxStopped) return 3;
  return 1;
}

void SetSoftwareFlow(PortRef port, bool enable, uint16_t fullMark, uint16_t resumeMark, uint8_t options) {
  PortStatus = 0;
  if (!enable) {
    port->SwFlowMode = 0;
    return;
  }
  // Only option 01h makes the marks matter; without it they are stored unchecked.
  if ((options & 0x01) && !MarksValid(port, fullMark, resumeMark)) {
    ReportError(port, StatusBadMark);
    return;
  }
  port->SwFlowMode = options;
  port->SwFullMark = fullMark;
  port->SwResumeMark = resumeMark;
  // Switching on starts with neither direction held, unlike switching off, which returns earlier.
  port->SwTxHeld = 0;
  port->SwRxStopped = 0;
}

uint8_t SoftwareFlowState(PortRef port) {
  if (port->SwFlowMode == 0) return 0;
  if (port->SwRxStopped && port->SwTxHeld) return 4;
  if (port->SwRxStopped) return 3;
  if (port->SwTxHeld) return 2;
  return 1;
}

void SetFlowChars(PortRef port, uint8_t xon, uint8_t xoff, bool resume) {
  if (resume && port->SwTxHeld) {
    // The hold is cleared before transmission restarts, and this happens even when the new
    // characters are rejected below.
    port->SwTxHeld = 0;
    if (port->OutCount > 0) StartTransmit(port);
  }
  // An equal pair is ignored without an error, keeping both old characters.
  if (xon != xoff) {
    port->XonChar = xon;
    port->XoffChar = xoff;
  }
}

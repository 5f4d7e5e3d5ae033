// The UART interrupt handler, the transmit path and the byte operations on
// the input and output rings, with the flow-control steps that run in them.
#include "serial/uart_isr.h"

#include "pc/ports.h"
#include "serial/uart_lines.h"

namespace {

constexpr uint8_t IerAll = IerNoTransmit | pc::IerTransmitEmpty;
constexpr uint8_t LsrErrors = pc::LsrOverrun | pc::LsrParityError | pc::LsrFramingError;
constexpr uint8_t MsrChangeBits = pc::MsrDcdChanged | pc::MsrDsrChanged | pc::MsrCtsChanged;
constexpr uint8_t SwSendFlow = 0x01;
constexpr uint8_t SwObeyFlow = 0x02;
constexpr uint8_t FlowDtr = 0x01;
constexpr uint8_t FlowRts = 0x02;
// The interrupt controllers' command ports and their non-specific EOI.
constexpr uint16_t MasterPic = 0x20;
constexpr uint16_t SlavePic = 0xA0;
constexpr uint8_t PicEoi = 0x20;

uint8_t* Advance(uint8_t* position, uint8_t* start, uint8_t* end) { return ++position == end ? start : position; }

void SendByte(PortRef port, uint8_t byte) {
  if (port->TxIntOn == 1) port->TxIdle = 0;
  WaitLineStatus(port->Base, pc::LsrHoldingEmpty);
  pc::Out(port->Base + pc::UartData, byte);
}

// SendByte from the foreground, bypassing the output ring.
void SendImmediate(PortRef port, uint8_t byte) {
  bool wasEnabled = pc::DisableInterrupts();
  SendByte(port, byte);
  pc::RestoreInterrupts(wasEnabled);
}

// Takes the byte at OutRead off the ring.
void TakeOutByte(PortRef port) {
  --port->OutCount;
  port->OutRead = Advance(port->OutRead, port->OutBuf, port->OutEnd);
}

// Sends the byte at OutRead unless a watched modem line or a received XOFF
// holds the output. While more bytes wait and LSR shows the holding register
// empty again (the byte went on at once), they follow in the same call, so a
// run costs one holding-empty interrupt, not one per byte; a full holding
// register leaves the rest to its interrupt.
void TransmitNext(PortRef port) {
  if ((port->MsrCopy ^ port->HwTxLevels) & port->HwTxLines) {
    port->TxHold = 1;
    return;
  }
  if (port->SwFlowMode & SwObeyFlow) {
    port->TxHold = 2;
    if (port->SwTxHeld == 1) return;
  }
  pc::Out(port->Base + pc::UartIer, IerAll);
  port->TxIntOn = 1;
  SendByte(port, *port->OutRead);
  port->TxHold = 0;
  TakeOutByte(port);
  while (port->OutCount != 0) {
    uint8_t lsr = pc::In(port->Base + pc::UartLsr);
    port->LsrCopy |= lsr;
    if (!(lsr & pc::LsrHoldingEmpty)) return;
    pc::Out(port->Base + pc::UartData, *port->OutRead);
    TakeOutByte(port);
  }
}

// After a hold may have ended: sends the next waiting byte if the transmitter
// is idle. A running transmitter sends it at its next holding-empty
// interrupt; sending now would have to wait for THR inside the handler.
void ResumeTransmit(PortRef port) {
  if (port->OutCount != 0 && port->TxIdle != 0) TransmitNext(port);
}

void ReceiveBytes(PortRef port, uint8_t iir) {
  uint16_t base = port->Base;
  for (;;) {
    uint8_t byte = pc::In(base + pc::UartData);
    if ((port->SwFlowMode & SwObeyFlow) && byte == port->XoffChar) {
      port->SwTxHeld = 1;
    } else if ((port->SwFlowMode & SwObeyFlow) && byte == port->XonChar) {
      port->SwTxHeld = 0;
      ResumeTransmit(port);
    } else {
      if ((port->SwFlowMode & SwSendFlow) && port->InCount >= port->SwFullMark && port->SwRxStopped == 0) {
        port->SwRxStopped = 1;
        SendByte(port, port->XoffChar);
      }
      if (port->HwRxLines != 0 && port->InCount >= port->HwFullMark && port->HwRxStopped == 0) {
        port->McrCopy ^= port->HwRxLines;
        port->HwRxStopped = 1;
        pc::Out(base + pc::UartMcr, port->McrCopy);
      }
      if (port->InCount >= port->InSize) {
        if (port->InLost != UINT16_MAX) ++port->InLost;  // held at the top: a wrap to 0 would hide the loss
        return;
      }
      *port->InWrite = byte;
      ++port->InCount;
      port->InWrite = Advance(port->InWrite, port->InBuf, port->InEnd);
    }
    if (!(iir & pc::IirFifoBits)) return;
    uint8_t lsr = pc::In(base + pc::UartLsr);
    port->LsrCopy |= lsr;
    if (!(lsr & pc::LsrDataReady)) return;
  }
}

void TransmitterEmpty(PortRef port) {
  port->TxIdle = 1;
  port->LsrCopy |= pc::In(port->Base + pc::UartLsr);
  if (port->OutCount != 0 && port->TxHold == 0) {
    TransmitNext(port);
  } else {
    pc::Out(port->Base + pc::UartIer, IerNoTransmit);
    port->TxIntOn = 0;
  }
}

template <int Entry>
void InterruptEntry() {
  if (PortRef port = PortSlots[Entry]) ServicePort(port);
}

}  // namespace

const pc::InterruptHandler InterruptEntries[5] = {nullptr, InterruptEntry<1>, InterruptEntry<2>, InterruptEntry<3>,
                                                  InterruptEntry<4>};

void ServicePort(PortRef port) {
  uint16_t base = port->Base;
  for (uint8_t iir = pc::In(base + pc::UartIir); !(iir & pc::IirNone); iir = pc::In(base + pc::UartIir)) {
    switch (iir & pc::IirCause) {  // a time-out is served as received data
      case pc::IirLineStatus:
        port->LsrCopy |= pc::In(base + pc::UartLsr);
        break;
      case pc::IirReceived:
        ReceiveBytes(port, iir);
        break;
      case pc::IirTransmitEmpty:
        TransmitterEmpty(port);
        break;
      default:
        port->MsrCopy = pc::In(base + pc::UartMsr) | (port->MsrCopy & MsrChangeBits);
        ResumeTransmit(port);
        break;
    }
  }
  if (port->Options & OptionSlaveController) pc::Out(SlavePic, PicEoi);
  pc::Out(MasterPic, PicEoi);
  if (port->NoIerRearm != 1) {
    uint8_t ier = pc::In(base + pc::UartIer);
    pc::Out(base + pc::UartIer, 0);
    pc::Out(base + pc::UartIer, ier);
  }
}

void StartTransmit(PortRef port) {
  bool wasEnabled = pc::DisableInterrupts();
  ResumeTransmit(port);
  pc::RestoreInterrupts(wasEnabled);
}

void PutChar(PortRef port, uint8_t ch) {
  PortStatus = 0;
  if (port->OutCount >= port->OutSize) {
    ReportError(port, StatusOutputFull);
    return;
  }
  bool wasEnabled = pc::DisableInterrupts();
  *port->OutWrite = ch;
  ++port->OutCount;
  port->OutWrite = Advance(port->OutWrite, port->OutBuf, port->OutEnd);
  ResumeTransmit(port);
  pc::RestoreInterrupts(wasEnabled);
}

void GetChar(PortRef port, uint8_t& ch) {
  PortStatus = 0;
  if (port->InCount == 0) {
    ch = 0xFF;
    ReportError(port, StatusNoByte + ReportedOffset);
    PortStatus = StatusNoByte;
    return;
  }
  bool wasEnabled = pc::DisableInterrupts();
  ch = *port->InRead;
  port->InRead = Advance(port->InRead, port->InBuf, port->InEnd);
  --port->InCount;
  uint16_t status = 0;
  if (port->LsrCopy & pc::LsrOverrun) status = StatusOverrun;
  else if (port->LsrCopy & pc::LsrParityError) status = StatusParity;
  else if (port->LsrCopy & pc::LsrFramingError) status = StatusFraming;
  if (status != 0) port->LsrCopy &= ~LsrErrors;
  if (status == 0 && port->InLost > 0) {
    status = StatusInputLost;
    port->InLost = 0;
  }
  pc::RestoreInterrupts(wasEnabled);
  if (status != 0) ReportError(port, status + ReportedOffset);

  wasEnabled = pc::DisableInterrupts();
  if (port->HwRxLines != 0 && port->HwRxStopped != 0 && port->InCount < port->HwResumeMark) {
    port->McrCopy ^= port->HwRxLines;
    pc::Out(port->Base + pc::UartMcr, port->McrCopy);
    port->HwRxStopped = 0;
  }
  pc::RestoreInterrupts(wasEnabled);
  if (port->SwFlowMode != 0 && port->SwRxStopped != 0 && port->InCount < port->SwResumeMark) {
    port->SwRxStopped = 0;
    SendImmediate(port, port->XonChar);
  }
}

void PeekChar(PortRef port, uint8_t& ch, uint16_t index) {
  PortStatus = 0;
  if (index == 0 || port->InCount < index) {
    ch = 0xFF;
    ReportError(port, StatusNoByte + ReportedOffset);
    PortStatus = StatusNoByte;
    return;
  }
  uint32_t offset = (port->InRead - port->InBuf) + uint32_t(index - 1);
  ch = port->InBuf[offset % port->InSize];
}

bool CharReady(PortRef port) { return port->InCount > 0; }

bool TransmitReady(PortRef port) { return port->OutCount < port->OutSize; }

uint8_t LineStatus(PortRef port) {
  port->LsrCopy = pc::In(port->Base + pc::UartLsr);
  return port->LsrCopy;
}

uint8_t ModemStatus(PortRef port) { return port->MsrCopy; }

void BufferStatus(PortRef port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed, uint16_t& outUsed) {
  inUsed = port->InCount;
  outUsed = port->OutCount;
  inFree = port->InSize - inUsed;
  outFree = port->OutSize - outUsed;
}

void FlushBuffers(PortRef port, bool flushIn, bool flushOut) {
  if (flushIn) {
    bool wasEnabled = pc::DisableInterrupts();
    port->InRead = port->InWrite;
    port->InCount = 0;
    pc::RestoreInterrupts(wasEnabled);
    if (port->HwRxStopped) {
      port->HwRxStopped = 0;
      if (port->HwRxLines & FlowDtr)
        SetModemLines(port, port->HwRxLevels & FlowDtr, port->McrCopy & FlowRts);
      if (port->HwRxLines & FlowRts)
        SetModemLines(port, port->McrCopy & FlowDtr, port->HwRxLevels & FlowRts);
    }
    if (port->SwFlowMode != 0 && port->SwRxStopped) {
      port->SwRxStopped = 0;
      PutChar(port, port->XonChar);
    }
  }
  if (flushOut) {
    bool wasEnabled = pc::DisableInterrupts();
    port->OutRead = port->OutWrite;
    port->OutCount = 0;
    pc::RestoreInterrupts(wasEnabled);
  }
}

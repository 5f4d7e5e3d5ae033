// The serial layer's shared structures: the port record, the status word, the
// replaceable driver table, the port slots and the small utilities.
#pragma once
#include <cstdint>

struct PortRecord;
using PortRef = PortRecord*;

// The UART's registers and interrupt vector as found when a port was opened.
struct UartRegisters {
  uint8_t Ier, Mcr, Lcr, DivisorLow, DivisorHigh, FifoState;
  void (*SavedVector)();
};

struct PortRecord {
  uint16_t Base;
  uint16_t Options;
  uint16_t InSize, InCount, OutSize, OutCount;
  uint16_t InLost;
  uint16_t SwFullMark, SwResumeMark, HwFullMark, HwResumeMark;
  int32_t Baud;
  uint8_t* InBuf;
  uint8_t* InWrite;
  uint8_t* InRead;
  uint8_t* InEnd;
  uint8_t* OutBuf;
  uint8_t* OutWrite;
  uint8_t* OutRead;
  uint8_t* OutEnd;
  uint8_t ComIndex, Vector, Irq, SlotIndex, EntryIndex;
  uint8_t MsrCopy, McrCopy, LsrCopy, LcrCopy;
  uint8_t SwFlowMode, SwTxHeld, SwRxStopped, XonChar, XoffChar;
  uint8_t TxIdle, TxIntOn, NoIerRearm;
  uint8_t Parity, DataBits, StopBits;
  uint8_t TxHold, HwTxLevels, HwTxLines, HwRxLevels, HwRxLines, HwRxStopped;
  void (*CloseProc)(PortRef& port);
  void (*ErrorProc)(void* errorData, uint16_t& code);
  void* ErrorData;
  bool (*AbortProc)();
  UartRegisters SavedUart;
};

// Option bits of PortRecord::Options.
constexpr uint16_t DefaultOptions = 0x0077;
constexpr uint16_t OptionRestoreUart = 0x0010;
constexpr uint16_t OptionDropLines = 0x0020;
constexpr uint16_t OptionRaiseLines = 0x0040;
constexpr uint16_t OptionSlaveController = 0x1000;

// The result of the last serial operation; 0 is success.
extern uint16_t PortStatus;

// Status codes.
constexpr uint16_t StatusNoMemory = 8;
constexpr uint16_t StatusNoSlot = 2900;
constexpr uint16_t StatusOverrun = 2901;
constexpr uint16_t StatusParity = 2902;
constexpr uint16_t StatusFraming = 2903;
constexpr uint16_t StatusInputLost = 2921;
constexpr uint16_t StatusNoByte = 2922;
constexpr uint16_t StatusTimeout = 2923;
constexpr uint16_t StatusAborted = 2926;
constexpr uint16_t StatusBadRingSize = 8901;
constexpr uint16_t StatusNoDriver = 8905;
constexpr uint16_t StatusNoUart = 8906;
constexpr uint16_t ReportedOffset = 10000;
constexpr uint16_t StatusOutputFull = 12921;
constexpr uint16_t StatusDrainTimeout = 12923;
constexpr uint16_t StatusDrainAborted = 12926;
constexpr uint16_t StatusBadMark = 18901;
constexpr uint16_t StatusBadBaud = 18903;
constexpr uint16_t StatusNoFlowOption = 18904;

// The driver table: one replaceable entry per operation, in table order.
struct PortDriver {
  void (*OpenPort)(PortRef& port, uint8_t comIndex, int32_t baud, uint8_t parity, uint8_t dataBits,
                   uint8_t stopBits, uint16_t inSize, uint16_t outSize, uint16_t options);
  void (*InitPort)(PortRef& port, uint8_t comIndex, uint16_t inSize, uint16_t outSize);
  void (*DonePort)(PortRef& port);
  void (*SetLine)(PortRef port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
  void (*GetLine)(PortRef port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits,
                  bool fromUart);
  void (*SetModemLines)(PortRef port, bool dtr, bool rts);
  void (*GetModemLines)(PortRef port, bool& dtr, bool& rts);
  void (*GetChar)(PortRef port, uint8_t& ch);
  void (*PeekChar)(PortRef port, uint8_t& ch, uint16_t index);
  void (*PutChar)(PortRef port, uint8_t ch);
  void (*StartTransmit)(PortRef port);
  bool (*CharReady)(PortRef port);
  bool (*TransmitReady)(PortRef port);
  void (*SendBreak)(PortRef port);
  void (*ActivatePort)(PortRef port, bool hookVector);
  void (*DeactivatePort)(PortRef port, bool restoreVector);
  void (*SaveUart)(PortRef port, UartRegisters& regs);
  void (*RestoreUart)(PortRef port, const UartRegisters& regs);
  void (*ReportError)(PortRef port, uint16_t code);
  uint8_t (*LineStatus)(PortRef port);
  uint8_t (*ModemStatus)(PortRef port);
  void (*SetHardwareFlow)(PortRef port, bool enable, uint16_t fullMark, uint16_t resumeMark, uint16_t options);
  uint8_t (*HardwareFlowState)(PortRef port);
  void (*SetSoftwareFlow)(PortRef port, bool enable, uint16_t fullMark, uint16_t resumeMark, uint8_t options);
  uint8_t (*SoftwareFlowState)(PortRef port);
  void (*SetFlowChars)(PortRef port, uint8_t xon, uint8_t xoff, bool resume);
  void (*BufferStatus)(PortRef port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed, uint16_t& outUsed);
  void (*FlushBuffers)(PortRef port, bool flushIn, bool flushOut);
  void (*SetPortDefaults)(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector);
};
extern PortDriver Driver;

constexpr int PortSlotCount = 36;
// Slots 1..36 (index 0 unused); each empty or the record of an open port.
extern PortRef PortSlots[PortSlotCount + 1];

// Start-up: stubs in every entry but ReportError, which gets its own
// operation at once; slots empty; the exit procedure registered at the head
// of the exit chain.
void InitPortTable();
// An empty driver table (no stubs either), no port listed, status 0: as at
// start, before InitPortTable.
void ResetPortTable();

// Sets PortStatus and calls the port's ErrorProc unless it is the default.
void ReportError(PortRef port, uint16_t code);
void NoErrorProc(void* errorData, uint16_t& code);
bool NeverAbort();

bool AllocBlock(void*& p, uint16_t size);
void FreeBlock(void*& p, uint16_t size);
bool InRange(uint16_t value, uint16_t min, uint16_t max);

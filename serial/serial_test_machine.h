// The serial layer's tests: a test machine with the layer initialised as at
// start-up, emulated UARTs on in-memory lines whose far end the test plays,
// and ways to let the machine run until something has happened.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/ports.h"
#include "pc/program.h"
#include "pc/testing/memory_line.h"
#include "pc/testing/test_machine.h"
#include "pc/uart.h"
#include "serial/port.h"
#include "serial/serial_state.h"
#include "serial/tick_timer.h"
#include "serial/uart_driver.h"
#include "serial/uart_lines.h"

namespace serial_testing {

using pc::testing::MemoryLine;

// Boots the machine and runs the serial layer's start-up steps, on an empty
// exit chain as at the start of a program.
inline void BootSerial(pc::MachineConfig config = {}) {
  pc::testing::BootTestMachine(config);
  ResetSerialState();
  pc::ExitProc = nullptr;
  InitPortTable();
  InitUartDriver();
  InitTickTimer();
}

inline MemoryLine& AttachLine(uint16_t base = 0x3F8, uint8_t irq = 4, pc::UartType type = pc::UartType::U16450) {
  MemoryLine& line = pc::testing::NewMemoryLine();
  pc::AttachUart(base, irq, type, pc::testing::LineOf(line));
  return line;
}

// Lets the machine run (host events in, interrupts delivered) until done()
// holds; false if it never does.
template <typename Done>
bool RunUntil(Done done, int maxServices = 200000) {
  for (int i = 0; i < maxServices; ++i) {
    if (done()) return true;
    pc::Service();
  }
  return done();
}

// Lets the machine run long enough for the line and the UART to settle.
inline void RunFor(int services = 500) {
  for (int i = 0; i < services; ++i) pc::Service();
}

// The UART's divisor, read through the divisor latch.
inline uint16_t ReadDivisor(uint16_t base) {
  uint8_t lcr = pc::In(base + UartLcr);
  pc::Out(base + UartLcr, lcr | 0x80);
  uint16_t divisor = pc::In(base + UartData) | pc::In(base + UartIer) << 8;
  pc::Out(base + UartLcr, lcr);
  return divisor;
}

inline void WriteDivisor(uint16_t base, uint16_t divisor) {
  uint8_t lcr = pc::In(base + UartLcr);
  pc::Out(base + UartLcr, lcr | 0x80);
  pc::Out(base + UartData, divisor & 0xFF);
  pc::Out(base + UartIer, divisor >> 8);
  pc::Out(base + UartLcr, lcr);
}

// A test with the layer started from its reset state (the default port
// tables, whatever an earlier test changed).
class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { BootSerial(); }

  // A port on COM1 (0x3F8, IRQ 4) over a fresh line.
  PortRef OpenCom1(uint16_t inSize = 100, uint16_t outSize = 100, pc::UartType type = pc::UartType::U16450) {
    line = &AttachLine(0x3F8, 4, type);
    PortRef port = nullptr;
    InitPort(port, 0, inSize, outSize);
    EXPECT_EQ(PortStatus, 0);
    EXPECT_NE(port, nullptr);
    return port;
  }

  MemoryLine* line = nullptr;
};

}  // namespace serial_testing

// The serial layer's reset, through each owning file's own.
#include "serial/serial_state.h"

#include "serial/port.h"
#include "serial/uart_driver.h"

void ResetSerialState() {
  ResetPortTable();
  ResetUartDriver();
}

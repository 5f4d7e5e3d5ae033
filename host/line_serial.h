// A real serial device through termios: the UART's bit rate and frame become
// the device's speed and frame, DTR and RTS its modem-control outputs, and
// its CTS, DSR, RI and DCD the UART's modem inputs. Carrier and flow control
// are left to the door (the device ignores DCD and has no flow control of
// its own). Close restores the device's former mode.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>

#include "pc/line.h"

namespace host {

bool OpenSerialLine(const std::string& device, pc::Line& line, std::string& reason);

// Puts the UART's bit rate (the nearest standard speed; 0 keeps the speed)
// and LCR frame bits into a termios mode.
void ApplyFrame(termios& mode, int32_t baud, uint8_t lcr);

}  // namespace host

// Reading and writing a non-blocking descriptor behind a line: nothing there
// reads as 0 bytes, a full descriptor accepts 0, and an end of file or an
// error marks the line gone for good.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

// Up to max bytes; 0 when none is there. An end of file or an error sets gone.
size_t ReadLineBytes(int fd, uint8_t* buf, size_t max, bool& gone);
// What the descriptor takes now. An error sets gone, and the bytes count as
// sent: they go nowhere, as they leave a UART without carrier.
size_t WriteLineBytes(int fd, const uint8_t* buf, size_t count, bool& gone);

}  // namespace host

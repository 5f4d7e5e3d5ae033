// Helpers for the line tests: the test plays the far end over real
// descriptors. Reads wait on the descriptor (never on a clock) for bytes
// that the kernel may still be passing along, as a pseudo-terminal does.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "pc/line.h"

namespace host::testing {

constexpr int PatienceMillis = 2000;

inline bool Readable(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, PatienceMillis) == 1;
}

// Reads from fd until `count` bytes have come or none comes in time.
inline std::string ReadBytes(int fd, size_t count) {
  std::string got;
  char buf[4096];
  while (got.size() < count && Readable(fd)) {
    ssize_t n = read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

inline void WriteBytes(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads from a line until `count` bytes have come or none comes in time.
inline std::string ReadFromLine(pc::Line line, size_t count) {
  std::string got;
  uint8_t buf[4096];
  while (got.size() < count && Readable(line.Ops->ReadFd(line.State))) {
    size_t n = line.Ops->Read(line.State, buf, std::min(sizeof buf, count - got.size()));
    got.append(reinterpret_cast<char*>(buf), n);
    if (n == 0 && !(line.Ops->ModemInputs(line.State) & pc::LineDcd)) break;
  }
  return got;
}

// One read of a line, as the UART makes it (for lines without descriptors).
inline std::string ReadOnce(pc::Line line, size_t max = 64) {
  uint8_t buf[64];
  size_t n = line.Ops->Read(line.State, buf, std::min(max, sizeof buf));
  return std::string(reinterpret_cast<char*>(buf), n);
}

inline size_t WriteToLine(pc::Line line, std::string_view bytes) {
  return line.Ops->Write(line.State, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace host::testing

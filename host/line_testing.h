// Helpers for the line tests: the test plays the far end over real
// descriptors. Reads wait on the descriptor (never on a clock) for bytes
// that the kernel may still be passing along, as a pseudo-terminal does.
// A filter is tested through a buffered line whose device is the test.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "pc/line.h"
#include "pc/machine.h"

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

// The device's end of a buffered line, played by the test: it takes up to
// Room bytes at each host poll into Received and holds nothing itself.
struct DeviceEnd {
  pc::BufferedLine* Line = nullptr;
  pc::Line BackEnd;  // its operations, to find the descriptor to wait on
  size_t Room = 64;
  std::string Received;
};

inline DeviceEnd& EndOf(void* device) { return *static_cast<DeviceEnd*>(device); }

// Opens the line (the machine booted) with the test as its device.
inline void OpenDeviceEnd(DeviceEnd& end, pc::Line line) {
  end.BackEnd = {line.Ops, line.State, {}, {}};
  pc::LineDevice device{&end,
                        [](void* d) { return EndOf(d).Room; },
                        [](void* d, const uint8_t* bytes, size_t count) {
                          EndOf(d).Received.append(reinterpret_cast<const char*>(bytes), count);
                          return count > 0;
                        },
                        [](void*) { return false; },
                        [](void*) { return false; },
                        [](void*) { return false; }};
  end.Line = pc::OpenLine(std::move(line), device);
  pc::TakeHostEvents();  // the filters' opening bytes go out
}

// The device sends bytes, and a host poll passes them on; answers how many
// the line took.
inline size_t SendFromDevice(DeviceEnd& end, std::string_view bytes) {
  size_t taken = pc::LineSend(end.Line, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  pc::TakeHostEvents();
  return taken;
}

// What the device has received once `count` bytes have come or none comes
// in time (one host poll for a back end without a descriptor); taken out.
inline std::string ReceiveAtDevice(DeviceEnd& end, size_t count) {
  pc::TakeHostEvents();
  auto fd = [&end] { return end.BackEnd.Ops->ReadFd(end.BackEnd.State); };
  while (end.Received.size() < count && fd() >= 0 && Readable(fd())) pc::TakeHostEvents();
  std::string got = end.Received.substr(0, count);
  end.Received.erase(0, got.size());
  return got;
}

// What one host poll brings the device, once the back end's descriptor is
// readable (or at once for a back end without one); taken out.
inline std::string ReceiveOnce(DeviceEnd& end) {
  int fd = end.BackEnd.Ops->ReadFd(end.BackEnd.State);
  if (fd >= 0) Readable(fd);
  pc::TakeHostEvents();
  return std::exchange(end.Received, {});
}

}  // namespace host::testing

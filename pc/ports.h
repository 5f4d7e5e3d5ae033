// x86 port I/O: a byte in or out at a 16-bit address, dispatched to the
// device mapped there. An address where nothing sits reads FFh and ignores
// writes. Every access is a service point.
#pragma once
#include <cstdint>

namespace pc {

struct PortDevice {
  uint8_t (*Read)(void* device, uint16_t offset);
  void (*Write)(void* device, uint16_t offset, uint8_t value);
  void* Device;
};

// Maps count addresses from first to a device; the device sees offsets from
// firstOffset at first on (a device may map its registers one by one, each
// with handlers of its own). A mapping that overlaps the new range is
// removed first.
void MapPorts(uint16_t first, uint16_t count, const PortDevice& device, uint16_t firstOffset = 0);
// Removes every mapping that overlaps the range.
void UnmapPorts(uint16_t first, uint16_t count);
// Removes every mapping; done by Boot before the devices map their ports.
void ResetPorts();

uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);

}  // namespace pc

// The port bus: the mapped ranges, and for every mapped address its device's
// handlers and offset, in pages of 16 addresses made on first use, so an
// access finds its handler in two steps and the bus holds memory only for
// the pages where devices sit (a PC's devices sit at a few addresses each,
// scattered: some twelve pages of 512 bytes).
#include "pc/ports.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "pc/machine.h"

namespace pc {

namespace {
struct Mapping {
  uint16_t First;
  uint16_t Count;
  PortDevice Device;
  uint16_t FirstOffset;
};

// One address: its device's handlers and its offset in the mapping.
struct Slot {
  PortDevice Device{nullptr, nullptr, nullptr};
  uint16_t Offset = 0;
};
constexpr int PageBits = 4;
using Page = std::array<Slot, 1 << PageBits>;

std::vector<Mapping> mappings;
std::unique_ptr<Page> pages[0x10000 >> PageBits];
std::vector<uint16_t> madePages;  // the pages made, for a reset

// Ranges never overlap, so each address gets at most one owner, and a
// change writes the slots of its own range alone.
void FillSlots(const Mapping& m, bool mapped) {
  for (uint32_t port = m.First; port < uint32_t{m.First} + m.Count && port < 0x10000; ++port) {
    std::unique_ptr<Page>& page = pages[port >> PageBits];
    if (!page) {
      if (!mapped) continue;
      page = std::make_unique<Page>();
      madePages.push_back(static_cast<uint16_t>(port >> PageBits));
    }
    (*page)[port & ((1 << PageBits) - 1)] = mapped ? Slot{m.Device, static_cast<uint16_t>(m.FirstOffset + port - m.First)} : Slot{};
  }
}

const Slot* Find(uint16_t port) {
  const Page* page = pages[port >> PageBits].get();
  return page != nullptr ? &(*page)[port & ((1 << PageBits) - 1)] : nullptr;
}
}  // namespace

void ResetPorts() {
  mappings.clear();
  for (uint16_t made : madePages) pages[made]->fill(Slot{});
}

void MapPorts(uint16_t first, uint16_t count, const PortDevice& device, uint16_t firstOffset) {
  UnmapPorts(first, count);
  mappings.push_back({first, count, device, firstOffset});
  FillSlots(mappings.back(), true);
}

void UnmapPorts(uint16_t first, uint16_t count) {
  std::erase_if(mappings, [&](const Mapping& m) {
    const bool overlaps = m.First < first + count && first < m.First + m.Count;
    if (overlaps) FillSlots(m, false);
    return overlaps;
  });
}

// A read sees whatever the host delivered up to now; a write's consequences
// (an interrupt it raises) are delivered right after it.
uint8_t In(uint16_t port) {
  ServiceAccess();
  const Slot* s = Find(port);
  if (s == nullptr || s->Device.Read == nullptr) return 0xFF;
  return s->Device.Read(s->Device.Device, s->Offset);
}

void Out(uint16_t port, uint8_t value) {
  const Slot* s = Find(port);
  if (s != nullptr && s->Device.Write != nullptr) s->Device.Write(s->Device.Device, s->Offset, value);
  ServiceAccess();
}

}  // namespace pc

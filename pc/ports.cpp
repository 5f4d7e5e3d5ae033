// The port bus: the mapped ranges, with a table from every address to the
// range that holds it, so an access finds its device in one step.
#include "pc/ports.h"

#include <cstring>
#include <vector>

#include "pc/machine.h"

namespace pc {

namespace {
struct Mapping {
  uint16_t First;
  uint16_t Count;
  PortDevice Device;
};
std::vector<Mapping> mappings;
// For each address, 1 + the index of its mapping; 0 where nothing sits.
uint16_t mappingAt[0x10000];

// Ranges never overlap, so each address gets at most one owner.
void IndexMappings() {
  std::memset(mappingAt, 0, sizeof mappingAt);
  for (size_t i = 0; i < mappings.size(); ++i)
    for (uint32_t port = mappings[i].First; port < uint32_t{mappings[i].First} + mappings[i].Count && port < 0x10000;
         ++port)
      mappingAt[port] = static_cast<uint16_t>(i + 1);
}

const Mapping* Find(uint16_t port) {
  uint16_t at = mappingAt[port];
  return at != 0 ? &mappings[at - 1] : nullptr;
}
}  // namespace

void ResetPorts() {
  mappings.clear();
  IndexMappings();
}

void MapPorts(uint16_t first, uint16_t count, const PortDevice& device) {
  UnmapPorts(first, count);
  mappings.push_back({first, count, device});
  IndexMappings();
}

void UnmapPorts(uint16_t first, uint16_t count) {
  std::erase_if(mappings, [&](const Mapping& m) {
    return m.First < first + count && first < m.First + m.Count;
  });
  IndexMappings();
}

// A read sees whatever the host delivered up to now; a write's consequences
// (an interrupt it raises) are delivered right after it.
uint8_t In(uint16_t port) {
  ServiceAccess();
  const Mapping* m = Find(port);
  if (m == nullptr || m->Device.Read == nullptr) return 0xFF;
  return m->Device.Read(m->Device.Device, port - m->First);
}

void Out(uint16_t port, uint8_t value) {
  const Mapping* m = Find(port);
  if (m != nullptr && m->Device.Write != nullptr) m->Device.Write(m->Device.Device, port - m->First, value);
  ServiceAccess();
}

}  // namespace pc

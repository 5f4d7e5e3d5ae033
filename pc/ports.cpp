// The port bus: a short list of mapped ranges, searched on every access.
#include "pc/ports.h"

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

const Mapping* Find(uint16_t port) {
  for (const Mapping& m : mappings)
    if (port >= m.First && port - m.First < m.Count) return &m;
  return nullptr;
}
}  // namespace

void ResetPorts() { mappings.clear(); }

void MapPorts(uint16_t first, uint16_t count, const PortDevice& device) {
  UnmapPorts(first, count);
  mappings.push_back({first, count, device});
}

void UnmapPorts(uint16_t first, uint16_t count) {
  std::erase_if(mappings, [&](const Mapping& m) {
    return m.First < first + count && first < m.First + m.Count;
  });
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

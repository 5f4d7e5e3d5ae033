// Fuzzes the settings reader: environment entries, one per line, read into
// the door's settings and the machine's configuration.
#include "fuzz/fuzz_door.h"
#include "host/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> environment;
  std::string_view rest = fuzz::Text(data, size);
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    environment.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  std::vector<std::string> errors;
  const bool terminal = size % 2 == 1;
  host::Settings settings = host::ReadSettings(environment, terminal, errors);
  char program[] = "quorla", node[] = "1";
  char* argv[] = {program, node, nullptr};
  if (errors.empty()) host::MachineConfigFor(settings, 2, argv);
  return 0;
}

// The host's program run after each order is filed: the door hands it the
// order's arguments and goes on at once; the host decides what runs and how.
#pragma once
#include <string>
#include <vector>

namespace pc {

// Set by the host when a hook program is configured; while unset, nothing is
// started. Must not wait for the program.
extern void (*StartOrderHook)(const std::vector<std::string>& arguments);

}  // namespace pc

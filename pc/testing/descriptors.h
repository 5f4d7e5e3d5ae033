// The process out of file descriptors for as long as the object lives: the
// soft limit lowered to a few dozen and every free one taken, so the next
// accept or open fails with EMFILE. Both come back when the object goes.
#pragma once
#include <sys/resource.h>

#include <vector>

namespace pc::testing {

struct DescriptorsUsedUp {
  DescriptorsUsedUp();
  ~DescriptorsUsedUp();
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

  bool Lowered = false;  // false: the limit could not be lowered, nothing is used up
  rlimit Before{};
  std::vector<int> Taken;
};

}  // namespace pc::testing

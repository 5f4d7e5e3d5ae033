/*
 * Lowers the soft descriptor limit and fills it up on construction, then undoes both on
 * destruction.
 */
#include "pc/testing/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace pc::testing {

DescriptorsUsedUp::DescriptorsUsedUp() {
  getrlimit(RLIMIT_NOFILE, &Before);
  rlimit low = Before;
  low.rlim_cur = 64;
  Lowered = setrlimit(RLIMIT_NOFILE, &low) == 0;
  if (!Lowered) return;
  // Runs until open fails, so gaps among the low numbers are filled too.
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) Taken.push_back(fd);
}

DescriptorsUsedUp::~DescriptorsUsedUp() {
  for (int fd : Taken) close(fd);
  if (Lowered) setrlimit(RLIMIT_NOFILE, &Before);
}

}  // namespace pc::testing

// The conventional-memory budget: allocations come from the host heap but are
// counted against the configured budget.
#include "pc/heap.h"

#include <cstdlib>

namespace pc {

static size_t budget;
static size_t allocated;

void ResetHeap(size_t budgetBytes) {
  budget = budgetBytes;
  allocated = 0;
}

bool HeapAlloc(void*& p, size_t size) {
  p = nullptr;
  if (size > budget - allocated) return false;
  p = std::calloc(1, size == 0 ? 1 : size);
  if (p == nullptr) return false;
  allocated += size;
  return true;
}

void HeapFree(void*& p, size_t size) {
  if (p == nullptr) return;
  std::free(p);
  p = nullptr;
  allocated -= size < allocated ? size : allocated;
}

size_t HeapFreeBytes() { return budget - allocated; }

}  // namespace pc

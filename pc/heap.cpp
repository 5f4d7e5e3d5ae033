// The conventional-memory budget: allocations come from the host heap but are
// counted against the configured budget, and every block still allocated is
// freed when the machine is booted again or powered off.
#include "pc/heap.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pc {

static size_t budget;
static size_t allocated;
static std::vector<void*> blocks;  // every block not yet freed

void ResetHeap(size_t budgetBytes) {
  for (void* block : blocks) std::free(block);
  blocks.clear();
  budget = budgetBytes;
  allocated = 0;
}

bool HeapAlloc(void*& p, size_t size) {
  p = nullptr;
  if (size > budget - allocated) return false;
  p = std::calloc(1, size == 0 ? 1 : size);
  if (p == nullptr) return false;
  blocks.push_back(p);
  allocated += size;
  return true;
}

void HeapFree(void*& p, size_t size) {
  if (p == nullptr) return;
  auto block = std::find(blocks.begin(), blocks.end(), p);
  p = nullptr;
  if (block == blocks.end()) return;  // freed already, by a reset
  std::free(*block);
  blocks.erase(block);
  allocated -= size < allocated ? size : allocated;
}

size_t HeapFreeBytes() { return budget - allocated; }

}  // namespace pc

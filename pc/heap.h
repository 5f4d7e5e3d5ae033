// Conventional memory: a fixed budget from which the serial layer allocates
// its records and rings. Free memory is the budget less what is allocated.
#pragma once
#include <cstddef>

namespace pc {

// Sets the budget (bytes) and frees every block still allocated; done by
// Boot and PowerOff.
void ResetHeap(size_t budgetBytes);

// Allocates size bytes into p; false (p empty) when the budget would be passed.
bool HeapAlloc(void*& p, size_t size);

// Frees a block of the given size and empties p; an empty p, or a block a
// reset has freed already, is left alone.
void HeapFree(void*& p, size_t size);

// The budget less what is allocated.
size_t HeapFreeBytes();

}  // namespace pc

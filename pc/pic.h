// The two 8259 interrupt controllers of a PC/AT: masks at 21h and A1h,
// non-specific EOI at 20h and A0h, edge-triggered requests, in-service
// priority, the cascade on IRQ 2, vector bases 08h and 70h.
#pragma once
#include <cstdint>

namespace pc {

// Starts both controllers as the BIOS leaves them and maps their ports.
void ResetPic();

// A device's interrupt line; a rising edge raises a request.
void SetIrqLine(uint8_t irq, bool level);

// Whether an unmasked request outranks everything in service, so that
// DeliverPendingInterrupts would deliver it with the flag set.
bool InterruptDeliverable();

// Delivers pending interrupts while the flag is set, the line is unmasked and
// nothing of higher priority is in service; called at service points.
// Answers whether it delivered any.
bool DeliverPendingInterrupts();

}  // namespace pc

// Order entry: the order screen, the confirmations and the description.
#pragma once
#include <cstdint>
#include <string>

#include "app/order_description.h"  // the lines it reads

extern std::string Choice;

// The order screen, or the bound's notice once this call has saved as many
// orders as QUORLA_ORDERS_PER_CALL allows.
void OrderScreen();
void WriteOrder(const std::string& name);
void SaveOrderPrompt();
void FileOrder();
void PadColumn(const std::string& text, uint8_t width);

// A key upper-cased as the prompts read it: only a to z change.
uint8_t UpperKey(uint8_t key);

// No choice made and no orders saved, as at start.
void ResetOrderEntry();

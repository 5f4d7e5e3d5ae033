// The local ANSI screen emulation fed by plain output.
#pragma once
#include <cstdint>
#include <string>

extern uint8_t AnsiState;
extern std::string AnsiParams;
extern int SavedColumn;
extern int SavedRow;

void AnsiFeed(uint8_t ch);
uint8_t TakeParam();

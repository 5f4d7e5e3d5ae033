// The local ANSI screen emulation fed by plain output.
#pragma once
#include <cstdint>
#include <string>

// ANSI colour 0..7 to the console's colour number; the table is its own
// inverse, so it also gives a console colour's ANSI number.
inline constexpr uint8_t ConsoleColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

extern uint8_t AnsiState;
extern std::string AnsiParams;
extern int SavedColumn;
extern int SavedRow;

void AnsiFeed(uint8_t ch);
uint8_t TakeParam();
// No sequence under way and no saved position, as at start.
void ResetAnsi();

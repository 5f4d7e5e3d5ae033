// The colour-code writer: "@X" codes, "@CLS@", the pause byte, and visible
// text drawn on both screens at the tracked cursor.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "term/tracked_cursor.h"  // coded text goes at the tracked cursor

// Written only by term/coded_writer.cpp.
extern char RememberedBackground;   // the digit last sent; ' ' (or 0 at start) for none
extern uint8_t VisibleCount;        // characters the last coded text showed

void WriteCoded(std::string_view text);
void WriteCodedLine(std::string_view text);
void WriteDirect(std::string_view text);
// No background remembered and nothing shown, as at start.
void ResetCodedWriter();

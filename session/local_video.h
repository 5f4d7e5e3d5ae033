// Direct writes of text and attributes into local text memory.
#pragma once
#include <cstdint>
#include <string_view>

extern uint16_t TextSegment;
extern bool SnowWait;

void InitLocalVideo();
void FastWrite(std::string_view text, int row, int column, uint8_t attribute);

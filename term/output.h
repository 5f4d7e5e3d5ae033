// The two ends of every piece of output: the caller's path and plain text on
// both screens, and erasing.
#pragma once
#include <cstdint>
#include <string_view>

void SendRemote(std::string_view text);
void WritePlain(std::string_view text);
void WritePlainLine(std::string_view text);
void EraseChars(uint8_t n);

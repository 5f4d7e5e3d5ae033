// Line input with echo and simple editing.
#pragma once
#include <cstdint>
#include <string>

std::string ReadLine(uint8_t maxLen);
std::string EditLine(std::string line, uint8_t key, uint8_t maxLen);

// The order's description as the caller typed it: lines 1..5, each at most
// 60 characters (entry 0 unused). Order entry writes it; the message writer
// files it.
#pragma once
#include <string>

extern std::string Description[6];

// Every line empty, as at start.
void ResetOrderDescription();

// The two ends of every piece of output: the caller's path and plain text on
// both screens, and erasing.
#pragma once
#include <cstdint>
#include <string_view>

void SendRemote(std::string_view text);
// Holds the transmitter's interrupt from now until EndRemoteRun, so the
// texts sent meanwhile (a coded line's colour changes and words) leave in one
// transmit run instead of one each; the same bytes in the same order. A text
// the ring has no room for ends the hold first, so it waits for room as
// without it.
void HoldRemoteRun();
void EndRemoteRun();
void WritePlain(std::string_view text);
void WritePlainLine(std::string_view text);
void EraseChars(uint8_t n);

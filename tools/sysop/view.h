// The sysop tool's terminal: the door's screen as the socket shows it, drawn
// by the door terminal's own cell drawing, and the tool's status line below
// it (over the door's last row, for a while, on a terminal of 25 rows).
#pragma once
#include <cstdint>
#include <string>

#include "host/screen_line.h"

namespace sysop {

// Takes over the terminal on standard input and output; false with the
// reason when it cannot (no terminal, TERM unknown, smaller than 80x25).
bool OpenView(std::string& error);
void CloseView();

// The words on the tool's own status line.
void SetViewStatus(const std::string& status);
// A short note shown on the status line until the host time passes untilMicros.
void ShowViewNote(const std::string& note, int64_t untilMicros);
// When the note is to go (-1 when none shows).
int64_t ViewNoteDeadline();
void ExpireViewNote(int64_t nowMicros);

void ShowScreen(const host::ScreenImage& image);
// Draws everything again at the terminal's new size.
void ResizeView();

}  // namespace sysop

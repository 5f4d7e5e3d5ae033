// The message-area writer: a header in HEADERS.DAT and a numbered .msg file.
#pragma once
#include <string>

#include "app/message_header.h"

// Files the order for `recipient`; one that cannot be filed is kept unfiled,
// then the door takes the I/O-error stop.
void WriteMessage(const std::string& recipient);
// Logs a warning when the message area does not exist or is not writable.
void WarnAboutMessageArea();
// "0000000" + n for 1..9 and so on: the text file's name for message n.
std::string MessageFileName(int32_t number);
// The header buffer all zero, as at start.
void ResetMessageWriter();

// The message-area writer: a header in HEADERS.DAT and a numbered .msg file.
#pragma once
#include <string>
#include <vector>

#include "app/message_header.h"

// Files the order for each recipient in turn; each one that cannot be filed
// is kept unfiled, the others are still filed, and with more than one
// recipient a log line counts them. After the last, a failed filing takes
// the door's I/O-error stop with the first failure's error and file.
void WriteMessages(const std::vector<std::string>& recipients);
void WriteMessage(const std::string& recipient);  // one recipient
// Logs a warning when the message area does not exist or is not writable.
void WarnAboutMessageArea();
// "0000000" + n for 1..9 and so on: the text file's name for message n.
std::string MessageFileName(int32_t number);
// The header buffer all zero, as at start.
void ResetMessageWriter();

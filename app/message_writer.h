// The message-area writer: a header in HEADERS.DAT and a numbered .msg file.
#pragma once
#include <string>
#include <vector>

#include "app/message_header.h"

// Files the order for each recipient in turn; each one that cannot be filed
// is kept unfiled, the others are still filed, and with more than one
// recipient a log line counts them. The area's lock is waited for
// QUORLA_LOCK_WAIT_SECONDS at most, and no longer once the caller has hung up
// or a signal is to stop the door; such a stop waits for the orders to be
// filed or kept. After the last, an order not filed is told to the caller,
// and the door stops: as on a lost carrier when the caller has gone, else
// through the I/O-error stop with the first failure's error and file.
void WriteMessages(const std::vector<std::string>& recipients);
void WriteMessage(const std::string& recipient);  // one recipient
// Logs a warning when the message area does not exist or is not writable.
void WarnAboutMessageArea();
// "0000000" + n for 1..9 and so on: the text file's name for message n.
std::string MessageFileName(int32_t number);
// The header buffer all zero, as at start.
void ResetMessageWriter();

// The message-area writer: a header in HEADERS.DAT and a numbered .msg file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/len_string.h"

#pragma pack(push, 1)
struct MessageHeader {
  pc::LenString<30> ToName;
  pc::LenString<30> FromName;
  pc::LenString<30> Subject;
  pc::LenString<24> DateTime;
  pc::LenString<24> StatusText;
  int32_t MsgNumber;
  uint8_t Flag1, Flag2, Flag3;
};
#pragma pack(pop)
static_assert(sizeof(MessageHeader) == 150);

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

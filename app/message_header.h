// A message area's header record: one 150-byte entry of HEADERS.DAT, laid
// out as on disk. Both the filed and the unfiled order write it.
#pragma once
#include <cstdint>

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

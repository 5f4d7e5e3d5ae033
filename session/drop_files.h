// The BBS drop files: the node configuration (CONFIG.<node>, 10000 bytes) and
// the door information record (SXDOOR.<node>, 1453 bytes), laid out as on
// disk. Every byte the door does not interpret is carried through unchanged.
#pragma once
#include <cstdint>
#include <string>

#include "pc/len_string.h"

using pc::LenString;

#pragma pack(push, 1)
struct DoorInfoRecord {
  LenString<30> UserName;            // 0
  LenString<170> UserDetail;         // 31, read only
  LenString<11> ConferenceAccess;    // 202
  uint8_t SecurityLevel;             // 214
  uint8_t Unused215[12];
  int32_t UploadCount;               // 227
  int32_t DownloadCount;             // 231
  double UploadAmount;               // 235
  double DownloadAmount;             // 243
  uint8_t Unused251[117];
  int32_t TimeLimit;                 // 368
  uint8_t Unused372[294];
  LenString<8> DateText;             // 666
  LenString<61> TimeText;            // 675, read only
  uint8_t SysopChatted;              // 737
  uint8_t Unused738[2];
  uint8_t CarrierLost;               // 740
  uint8_t Unused741[13];
  uint8_t FlagS;                     // 754
  uint8_t FlagC;                     // 755
  uint8_t StatusLineOn;              // 756
  uint8_t CaptureOn;                 // 757
  uint8_t FlagF;                     // 758
  uint8_t Unused759[1];
  uint8_t SysopPaged;                // 760
  LenString<3> Graphics;             // 761
  uint8_t LocalLogin;                // 765
  uint8_t Unused766[348];
  int32_t BaudRate;                  // 1114
  uint8_t Unused1118[335];
};

struct NodeConfigRecord {
  uint8_t Unused0[174];
  LenString<255> DoorFilePath;       // 174, read only
  uint8_t Unused430[293];
  LenString<121> CapturePath;        // 723, read only
  uint8_t ComIrq;                    // 845
  LenString<3> ComVector;            // 846
  LenString<6> ComBase;              // 850
  uint8_t ComPort;                   // 857
  uint8_t Unused858[688];
  uint8_t StatusForeground;          // 1546
  uint8_t StatusBackground;          // 1547
  uint8_t PagedForeground;           // 1548
  uint8_t Unused1549[4];
  uint8_t NoLocalAnsiColour;         // 1553
  uint8_t Unused1554[759];
  LenString<65> SysopMacros[20];     // 2313
  uint8_t Unused3633[6367];
};
#pragma pack(pop)

static_assert(sizeof(DoorInfoRecord) == 1453);
static_assert(sizeof(NodeConfigRecord) == 10000);

// The door's copies of the two records.
extern NodeConfigRecord NodeConfig;
extern DoorInfoRecord DoorInfo;

// CONFIG.<node> in the BBS's directory (given with or without a trailing
// "\"), and SXDOOR.<node> in the node configuration's door file directory.
std::string NodeConfigPath(std::string systemPath, int32_t node);
std::string DoorInfoPath(const std::string& doorFileDirectory, int32_t node);

// Clears NodeConfig, reads the first record (open mode 42h), closes.
void ReadNodeConfig(const std::string& path);
// Reads the first record of the door information file into DoorInfo.
void ReadDoorInfo(const std::string& path);
// The same reads into a record of the caller's, answering the DOS error (100
// for a short record) instead of stopping the program: for a look at the
// node before the door runs.
int ReadNodeConfigInto(const std::string& path, NodeConfigRecord& record);
int ReadDoorInfoInto(const std::string& path, DoorInfoRecord& record);
// Replaces the file by DoorInfo as its only record.
void WriteDoorInfo(const std::string& path);

// Decimal, or "$" and up to eight hex digits; 0 for anything else.
int32_t TextToInt(const std::string& text);
std::string IntToText(int32_t n);
std::string UpperCase(std::string text);

// The order configuration (ZUZEZEZU.CFG) and the caller's record.
#pragma once
#include <string>

#include "session/drop_files.h"

struct OrderConfigRecord {
  std::string Prompt;            // at most 100
  std::string ConfPath;          // at most 60
  std::string Recipient[6];      // entries 1..5, at most 30
  std::string RecipientDesc[6];  // entries 1..5, at most 36
};
extern OrderConfigRecord OrderConfig;
extern DoorInfoRecord CallerInfo;

void LoadCallerInfo();
void LoadOrderConfig();
// Both records empty, as at start.
void ResetOrderConfig();

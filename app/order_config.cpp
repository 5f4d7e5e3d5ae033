// The two loaders run at the end of start-up: the caller's record from the
// BBS data directory and the door's own ZUZEZEZU.CFG.
#include "app/order_config.h"

#include "pc/console.h"
#include "pc/dos_env.h"
#include "pc/dos_file.h"
#include "pc/len_string.h"
#include "pc/program.h"
#include "session/door_events.h"

OrderConfigRecord OrderConfig;
DoorInfoRecord CallerInfo;

void ResetOrderConfig() {
  OrderConfig = {};
  CallerInfo = {};
}

void LoadCallerInfo() {
  std::string path = pc::GetEnv("system") + "\\DATA\\SXDOOR." + pc::ParamStr(1);
  pc::RecordFile file;
  if (pc::OpenRecordFile(file, path, sizeof(DoorInfoRecord)) != pc::DosOk) {
    pc::WriteLine("The Userfile is not here!");
    LogStartupFailure(pc::DescribeFileFailure(pc::LastFileFailure()));
    pc::Halt(100);
  }
  // Every record replaces the last, so the last one counts.
  for (;;) {
    bool atEnd;
    pc::IoCheck(pc::AtEndOfFile(file, atEnd));
    if (atEnd) break;
    pc::IoCheck(pc::ReadRecord(file, &CallerInfo));
  }
  pc::IoCheck(pc::CloseRecordFile(file));
}

// Stores the value of one "KEY=value" line in the field its key names.
static void ApplyConfigLine(const std::string& line) {
  if (!line.empty() && line[0] == ';') return;
  size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  std::string key = UpperCase(line.substr(0, equals));
  std::string value = line.substr(equals + 1);
  if (key == "PROMPT") OrderConfig.Prompt = pc::Cut(value, 100);
  if (key == "CONFPATH") OrderConfig.ConfPath = pc::Cut(value, 60);
  for (int k = 1; k <= 5; ++k) {
    if (key == "USER" + std::to_string(k)) OrderConfig.Recipient[k] = pc::Cut(value, 30);
    if (key == "DESC" + std::to_string(k)) OrderConfig.RecipientDesc[k] = pc::Cut(value, 36);
  }
}

void LoadOrderConfig() {
  pc::TextFile file;
  if (pc::OpenText(file, "ZUZEZEZU.CFG") != pc::DosOk) {
    pc::WriteLine("The ConfigFile: ZUZEZEZU.CFG is NOT present, Halting!");
    LogStartupFailure(pc::DescribeFileFailure(pc::LastFileFailure()));
    pc::Halt(100);
  }
  for (;;) {
    bool atEnd;
    pc::IoCheck(pc::TextAtEnd(file, atEnd));
    if (atEnd) break;
    std::string line;
    pc::IoCheck(pc::ReadTextLine(file, line));
    ApplyConfigLine(line);
  }
  pc::IoCheck(pc::CloseText(file));
}

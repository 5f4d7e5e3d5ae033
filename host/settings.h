// The door's settings: read once from the host environment at start; nothing
// else reads the host environment.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/line_value.h"
#include "host/setting.h"
#include "pc/machine.h"

namespace host {

enum class LocalFrontEnd { Tty, None };

struct Settings {
  LocalFrontEnd Local = LocalFrontEnd::None;
  std::string SysopSocket;       // QUORLA_SYSOP_SOCKET; empty: no socket
  std::string NodeStatus;        // QUORLA_NODE_STATUS: the node's status record; empty: none
  bool ConsoleCopy = false;      // QUORLA_CONSOLE_COPY: the console's text on standard error
  std::string OrderHook;         // QUORLA_ORDER_HOOK; empty: none
  // The filing bounds, checked here; the door's message writer and order
  // entry read them from its DOS environment (app/filing_limits, whose
  // defaults these are).
  int LockWaitSeconds = 10;      // QUORLA_LOCK_WAIT_SECONDS
  int OrdersPerCall = 100;       // QUORLA_ORDERS_PER_CALL
  double ClockScale = 1.0;       // QUORLA_CLOCK_SCALE, > 0
  int StartSecondsOfDay = -1;    // QUORLA_CLOCK_START; -1: host local time
  int HeapKb = 400;              // QUORLA_HEAP_KB
  pc::VideoAdapter Adapter = pc::VideoAdapter::Vga;  // QUORLA_VIDEO
  std::string DriveRoot[26];     // QUORLA_DRIVE_A .. QUORLA_DRIVE_Z
  std::optional<LineValue> Com[8];  // QUORLA_COM1 .. QUORLA_COM8; none when unset
  std::string Term;              // TERM, for the terminal front end
  std::vector<std::string> Environment;  // the whole host environment, in order
};

// The settings both the sysop's settings file and the environment set (the
// drop-file start hands the file's on to the door in its environment): the
// rows for any record with these members, the door's Settings and the
// settings file's.
template <class Record>
std::vector<Setting> FileAndEnvironmentSettings(Record& r) {
  return {
      {.Value = YesNo(&r.ConsoleCopy), .Key = "console_copy", .Env = "QUORLA_CONSOLE_COPY"},
      {.Value = Path(&r.OrderHook), .Key = "order_hook", .Env = "QUORLA_ORDER_HOOK"},
      {.Value = Whole(&r.LockWaitSeconds, 1, 3600, "a whole number of seconds"),
       .Key = "lock_wait_seconds",
       .Env = "QUORLA_LOCK_WAIT_SECONDS"},
      {.Value = Whole(&r.OrdersPerCall, 1, 100000, "a whole number"),
       .Key = "orders_per_call",
       .Env = "QUORLA_ORDERS_PER_CALL"},
  };
}

// Whether standard input and output are both terminals (asked by ReadSettings
// for the default front end; a parameter so tests can choose).
bool StdioIsTerminal();

// Reads the settings from "NAME=value" entries (the first of a name counts;
// an empty value counts as unset). Every malformed value is described in
// `errors`, one line each naming the variable and the reason; the door does
// not start when there is any. Names under QUORLA_ that mean nothing here are
// left alone.
Settings ReadSettings(std::vector<std::string> environment, bool stdioIsTerminal, std::vector<std::string>& errors);

// The machine's configuration: the settings and the command line (argv[1..]).
// The environment moves from the settings to it: the machine keeps the one
// copy.
pc::MachineConfig MachineConfigFor(Settings& settings, int argc, char** argv);

}  // namespace host

// The drop-file form: from the BBS's drop file and the sysop's settings to
// the node's own records and the door's command line and environment.
#include "launch/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/log.h"
#include "host/options.h"
#include "host/own_directory.h"
#include "host/sysop_socket.h"
#include "host/sysop_status.h"
#include "launch/caller_line.h"
#include "launch/command_line.h"
#include "launch/door_node_lock.h"
#include "launch/drop_file.h"
#include "launch/node_lock.h"
#include "launch/node_records.h"
#include "launch/settings_check.h"
#include "launch/settings_file.h"
#include "launch/shared_area.h"
#include "launch/startup_checks.h"
#include "launch/time_write_back.h"
#include "launch/version.h"
#include "launch/whole_file.h"
#include "pc/dos_file.h"

namespace launch {
namespace {

namespace fs = std::filesystem;

// Whether the "NAME=value" entry is of `name`.
bool IsVariable(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

void RemoveVariable(std::vector<std::string>& environment, const std::string& name) {
  std::erase_if(environment, [&](const std::string& entry) { return IsVariable(entry, name); });
}

void SetEnvironment(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
  RemoveVariable(environment, name);
  environment.push_back(name + "=" + value);
}

// The absolute path, or when the record cannot hold it the one relative to
// the node's directory, or "" when both are longer. The absolute one is the
// name the door's log lines then show.
std::string PathForRecord(const std::string& path, const fs::path& nodeDir, size_t limit) {
  const fs::path absolute = fs::absolute(path).lexically_normal();
  std::string best = absolute.string();
  const std::string relative = absolute.lexically_relative(nodeDir).string();
  if (best.size() > limit && !relative.empty()) best = relative;
  return best.size() <= limit ? best : "";
}

// The path made absolute against the working directory; false with the
// reason when that directory cannot be found (removed since the BBS
// started the door there).
bool AbsolutePath(const std::string& path, std::string& absolute, std::string& error) {
  std::error_code failed;
  const fs::path made = fs::absolute(path, failed);
  if (failed)
    return error = path + ": the working directory it is relative to cannot be found (" + failed.message() +
                   "): give the full path",
           false;
  absolute = made.lexically_normal().string();
  return true;
}

// Refuses the start with one log line.
bool Fail(const std::string& text) {
  host::Log("quorla: " + text);
  return false;
}

// The pointers lead into the strings' own storage. From here on neither vector nor its strings may
// change, and the DoorLaunch must not be copied or moved with the pointers kept, as short strings
// live inside the objects. It appends without clearing, so it runs once per launch.
void PointersFor(DoorLaunch& launch) {
  for (std::string& argument : launch.Arguments) launch.Argv.push_back(argument.data());
  launch.Argv.push_back(nullptr);
  for (std::string& entry : launch.Environment) launch.Envp.push_back(entry.data());
  launch.Envp.push_back(nullptr);
}

// Standard error is a terminal, or the very file standard input or output
// is: with --stdio, the caller's screen.
bool StderrIsTheCallersLine() {
  struct stat error, input, output;
  if (isatty(STDERR_FILENO)) return true;
  if (fstat(STDERR_FILENO, &error) != 0) return false;
  // Device and inode together identify a file, so a descriptor duplicated with 2>&1 matches
  // although its number differs. A descriptor that cannot be examined counts as different.
  auto same = [&](int fd, struct stat& info) {
    return fstat(fd, &info) == 0 && info.st_dev == error.st_dev && info.st_ino == error.st_ino;
  };
  return same(STDIN_FILENO, input) || same(STDOUT_FILENO, output);
}

// A log file that cannot be opened: the reason and every later line go to
// the system log, where the sysop looks next, and not onto standard error,
// which under a BBS is often the caller's screen. The door goes on.
void LogToSystemLogFor(const std::string& error) {
  host::LogToSystemLog();
  host::Log("quorla: " + error + "; the log goes to the system log");
}

bool HasVariable(const std::vector<std::string>& environment, const std::string& name) {
  return std::any_of(environment.begin(), environment.end(),
                     [&](const std::string& entry) { return IsVariable(entry, name) && entry.size() > name.size() + 1; });
}

// The value of `name` (the first entry's, "" when none), taken out of the
// environment.
std::string TakeVariable(std::vector<std::string>& environment, const std::string& name) {
  std::string value;
  for (const std::string& entry : environment) {
    if (IsVariable(entry, name)) {
      value = entry.substr(name.size() + 1);
      break;
    }
  }
  RemoveVariable(environment, name);
  return value;
}

// How the caller came, for quorla-sysop --list, from the caller's line.
std::string CallerVia(const CallerLineBinding& binding) {
  if (binding.LocalLogin) return "local";
  if (!binding.Line) return "COM" + std::to_string(binding.ComPort);  // a value the door refuses
  const host::LineValue& line = *binding.Line;
  if (line.Telnet) return "telnet";
  if (line.WebSocket) return "web";
  if (line.Login == host::LineLogin::Rlogin) return "rlogin";
  if (line.Login == host::LineLogin::Ssh) return "ssh";
  switch (line.Kind) {
    case host::LineKind::Stdio: return "stdio";
    case host::LineKind::Serial: return "serial";
    case host::LineKind::Pty: return "pty";
    case host::LineKind::Fd:
    case host::LineKind::TcpListen:
    case host::LineKind::TcpConnect: break;
  }
  return "socket";
}

// False when the door cannot start (each reason logged): it then ends with 2.
bool PrepareFromDropFile(const LaunchOptions& options, DoorLaunch& launch) {
  std::string error, text, configPath, dropPath;
  if (!AbsolutePath(options.Config, configPath, error) || !AbsolutePath(options.DropFile, dropPath, error))
    return Fail(error);
  std::vector<std::string> errors;
  SysopSettings settings = ReadSettingsFile(configPath, errors);
  if (options.Log.empty() && !settings.Log.empty() && !host::LogToFile(settings.Log, error)) LogToSystemLogFor(error);
  if (!errors.empty()) {
    for (const std::string& e : errors) host::Log("quorla: " + e);
    return false;
  }

  DropFile drop;
  if (!ReadWholeFile(dropPath, MaxDropFileBytes, text, error)) return Fail(error);
  if (!ReadDropFile(dropPath, text, drop, error)) return Fail(dropPath + ": " + error);
  if (options.Node > 0) drop.Node = options.Node;
  host::SetLogNode(drop.Node);
  // Before any of the node's files is touched: one door per node. The lock
  // makes the node directory itself, its parents are made here.
  std::error_code madeParents;
  fs::create_directories(fs::path(settings.NodeDirectory).parent_path(), madeParents);
  host::NameHostInLog(OnSharedFilesystem(settings.NodeDirectory) ||
                      OnSharedFilesystem(fs::path(settings.NodeDirectory).parent_path().string()));
  const std::string inheritedLock = TakeVariable(launch.Environment, NodeLockVariable);
  if (!HoldNodeLock(settings.NodeDirectory, drop.Node, inheritedLock, error)) return Fail(error);

  CallerLineBinding line;
  if (!BindCallerLine(drop, options, settings, launch.Environment, line, error)) return Fail(error);
  if (line.Descriptor >= 0 && fcntl(line.Descriptor, F_GETFD) < 0)
    return Fail("the caller's line, descriptor " + std::to_string(line.Descriptor) +
                ", is not open: the caller has gone or the BBS did not hand it over");

  // A caller on standard input and output, the log not put anywhere yet:
  // standard error is the caller's screen too, so the log goes to the
  // system log (as with --stdio).
  if (line.Line && line.Line->Kind == host::LineKind::Stdio && host::LogOnStderr() && StderrIsTheCallersLine())
    host::LogToSystemLog();
  host::SetCallerVia(CallerVia(line));
  if (!line.CharsetNote.empty()) host::Log(line.CharsetNote);

  const fs::path nodeDir = (fs::path(settings.NodeDirectory) / std::to_string(drop.Node)).lexically_normal();
  NodePaths paths;
  paths.DoorFileDirectory = ".";
  paths.CaptureDirectory = settings.CaptureDirectory.empty() ? "." : PathForRecord(settings.CaptureDirectory, nodeDir, CaptureLimit);
  paths.MessageArea = PathForRecord(settings.Area, nodeDir, MessageAreaLimit);
  if (paths.MessageArea.empty())
    return Fail(configPath + ": area: the path is longer than " + std::to_string(MessageAreaLimit) + " characters");
  if (paths.CaptureDirectory.empty())
    return Fail(configPath + ": capture_directory: the path is longer than " + std::to_string(CaptureLimit) +
                " characters");
  // The node's directory holds the records the door writes and reads back:
  // it must be the door's own, so that no other user plants a file or a
  // link there.
  const int top = open(settings.NodeDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return Fail(settings.NodeDirectory + ": " + std::strerror(errno));
  const int nodeFd = host::OpenOwnDirectory(top, std::to_string(drop.Node), nodeDir.string(), false, error);
  close(top);
  if (nodeFd < 0) return Fail(error);
  // The node's records here are rebuilt from the drop file at every start, so
  // their write-backs need not reach the disk; the BBS's files keep theirs.
  pc::SetScratchDirectory(nodeDir.string());

  NodeCaller caller;
  caller.Node = drop.Node;
  caller.UserName = settings.ShowRealName ? drop.RealName : drop.Alias;
  caller.UserDetail = drop.Location;
  caller.SecurityLevel = static_cast<uint8_t>(drop.SecurityLevel);
  caller.TimeLimit = drop.SecondsLeft;
  caller.LocalLogin = line.LocalLogin;
  caller.Ansi = drop.Ansi;
  caller.BaudRate = drop.BaudRate;
  caller.ComPort = static_cast<uint8_t>(line.ComPort);
  StampCallTime(caller);
  NodeRecords records;
  BuildNodeRecords(caller, settings, paths, records);
  const bool written = WriteNodeRecords(nodeFd, nodeDir.string(), drop.Node, records, error);
  if (written) KeepWrittenRecords(records.Config, records.Door);
  const bool entered = written && fchdir(nodeFd) == 0;
  close(nodeFd);
  if (!written) return Fail(error);
  if (!entered) return Fail(nodeDir.string() + ": " + std::strerror(errno));

  SetEnvironment(launch.Environment, "SYSTEM", ".");
  if (line.Line && !line.LineFromEnvironment)
    SetEnvironment(launch.Environment, "QUORLA_COM" + std::to_string(line.ComPort),
                   host::FormatLineValue(*line.Line, line.ComPort - 1));
  if (line.NoLocalScreen) SetEnvironment(launch.Environment, "QUORLA_LOCAL", "none");
  // The file's settings the door reads from its environment; an empty text
  // there would count as unset, so none is written.
  for (const host::Setting& row : SettingsEnvironmentRows(settings)) {
    if (!row.Value.Texts) continue;
    if (const std::string text = row.Value.Text(); !text.empty()) SetEnvironment(launch.Environment, row.Env, text);
  }
  // Read by quorla-sysop --list on every host that shares the node directory.
  SetEnvironment(launch.Environment, "QUORLA_NODE_STATUS", (nodeDir / NodeStatusName).string());
  if (!settings.SysopSocketDirectory.empty() && !HasVariable(launch.Environment, "QUORLA_SYSOP_SOCKET")) {
    host::MakeOwnDirectory(AT_FDCWD, settings.SysopSocketDirectory);  // one that cannot be made fails at the socket
    SetEnvironment(launch.Environment, "QUORLA_SYSOP_SOCKET",
                   host::SysopSocketPath(settings.SysopSocketDirectory, drop.Node));
  }
  launch.Arguments = {launch.Arguments[0], std::to_string(drop.Node)};

  if (settings.WriteBackTime && drop.Kind == DropFileKind::DoorSys) {
    launch.DoorSysPath = dropPath;
    launch.NodeDoorFile = (nodeDir / ("SXDOOR." + std::to_string(drop.Node))).string();
    launch.DoorFileAsWritten.assign(reinterpret_cast<const char*>(&records.Door), sizeof records.Door);
  }
  return true;
}

}  // namespace

bool PrepareDoor(int argc, char** argv, char** envp, DoorLaunch& launch, int& exitCode) {
  // Until the door watches it, SIGUSR1 (reopen the log) must not end it.
  signal(SIGUSR1, SIG_IGN);
  LaunchOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
    std::fputs(host::UsageRefusal("quorla", error).c_str(), stderr);
    return exitCode = 2, false;
  }
  exitCode = 0;
  if (options.Help) return std::fputs(UsageText().c_str(), stdout), false;
  if (options.Version) return std::printf("quorla %s\n", QuorlaVersion), false;
  if (options.Check) {
    std::string configPath;
    if (!AbsolutePath(options.Config, configPath, error))
      return std::fprintf(stderr, "quorla: %s\n", error.c_str()), exitCode = 2, false;
    return exitCode = CheckSettingsFile(configPath, ""), false;
  }
  if (!options.Log.empty()) {
    if (!host::LogToFile(options.Log, error)) LogToSystemLogFor(error);
  } else if (options.Stdio && StderrIsTheCallersLine()) {
    host::LogToSystemLog();
  }
  launch.Arguments = {argc > 0 ? argv[0] : "quorla"};
  if (!options.NodeArgument.empty()) launch.Arguments.push_back(options.NodeArgument);
  for (char** entry = envp; entry && *entry; ++entry) launch.Environment.emplace_back(*entry);
  if (!options.DropFile.empty()) {
    if (!PrepareFromDropFile(options, launch)) return exitCode = 2, false;
  }
  PointersFor(launch);
  return true;
}

void FinishDoor(const DoorLaunch& launch) {
  if (launch.DoorSysPath.empty()) return;
  std::string door, text, error, updated;
  if (!ReadWholeFile(launch.NodeDoorFile, sizeof(DoorInfoRecord), door, error) || door.size() != sizeof(DoorInfoRecord) ||
      door == launch.DoorFileAsWritten)
    return;  // the door did not write its door file back: the time stays as the BBS gave it
  DoorInfoRecord info;
  std::memcpy(&info, door.data(), sizeof info);
  if (!ReadWholeFile(launch.DoorSysPath, MaxDropFileBytes, text, error)) return void(host::Log("quorla: " + error));
  if (!DoorSysWithTimeLeft(text, info.TimeLimit, updated))
    return void(host::Log("quorla: " + launch.DoorSysPath + ": fewer than 19 lines: the time left is not written back"));
  // The door file's own write-back: through links, keeping owner, group
  // and mode, whole or not at all, and on the disk wherever it lies.
  pc::ClearScratchDirectory();
  if (int dosError = pc::ReplaceFileContents(launch.DoorSysPath, updated))
    host::Log("quorla: " + launch.DoorSysPath + ": the time left cannot be written back (DOS error " +
              std::to_string(dosError) + ")");
}

}  // namespace launch

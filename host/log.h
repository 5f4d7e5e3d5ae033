// The log on standard error (or a log file put in its place, or the system
// log): one line per event, "YYYY-MM-DD HH:MM:SS node N
// TEXT" in host local time ("node N@HOST" where the node numbers are
// shared by several hosts), each line in a single write so that lines of
// several processes sharing one log never mix.
#pragma once
#include <string>
#include <string_view>

namespace host {

// The node every later line names (0, the start value: "node -").
void SetLogNode(int node);

// Whether a line that names a node names this host with it ("node 3@door2"):
// the door servers sharing one node directory share its node numbers.
void NameHostInLog(bool named);

// Writes one line for the node set with SetLogNode.
void Log(std::string_view text);
// Writes one line for another node (0: "node -"): for a program that speaks
// for many nodes.
void LogForNode(int node, std::string_view text);

// Writes the bytes to standard error in one write when the descriptor takes
// them whole (a pipe does up to 4 KiB); what it refuses is lost.
void WriteToStderr(std::string_view bytes);

// The line as Log writes it, without the newline (exposed for tests): the
// local time, then the node and the text.
std::string LogLine(long long epochSeconds, int node, std::string_view text);
// The same without the time, for a log that stamps each line itself (the
// system log, and the journal when standard error is its stream).
std::string UnstampedLogLine(int node, std::string_view text);

// While held, lines are kept instead of written (standard error is the
// terminal the local screen draws on); ReleaseLog writes what was kept.
void HoldLog();
void ReleaseLog();

// Makes pc::Log write here, the door's names in UTF-8.
void RouteDoorLog();

// Where the lines go from now on. A log file is opened for appending (made
// 0640 when missing) and put in place of standard error, so whatever the
// program writes there lands in it too; false with "PATH: reason" when it
// cannot be opened, the log then staying where it was.
bool LogToFile(const std::string& path, std::string& error);
// The system log instead (standard error then leads nowhere): for a door
// whose standard error is its caller's line and that was given no log file.
void LogToSystemLog();
// Whether the lines go to standard error as the program found it (no log
// file, no system log).
bool LogOnStderr();
// Opens the log file again at its path (after it was moved away), keeping
// the old one when the path cannot be opened; nothing for any other log.
void ReopenLog();

}  // namespace host

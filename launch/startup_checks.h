// Warnings at start-up about the caller's line, in both forms of launch: a
// line bound for a local login goes unused; a remote caller's port unbound
// means the door cannot reach the caller. And the one thing the node's
// records settle about the line: a caller without ANSI is not probed.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/line_value.h"

namespace host {
struct Settings;
}
struct DoorInfoRecord;
struct NodeConfigRecord;

namespace launch {

// The warnings for a node whose caller is local or remote on comPort
// (1..8), given the QUORLA_COM1..8 values (none: unbound).
std::vector<std::string> LineWarnings(bool localLogin, int comPort, const std::optional<host::LineValue> (&com)[8]);

// A remote caller whose terminal takes no ANSI on a utf8=auto port: the
// port keeps code page 437 (the probe's question would stay on the
// caller's screen). Answers the log line saying so, or "" when nothing
// changed.
std::string KeepAsciiCallersUnprobed(bool localLogin, bool ansi, int comPort, std::optional<host::LineValue> (&com)[8]);

// The drop-file form has just written the node's records: what they say of
// the caller's line is kept here, and CheckStartup takes it from here
// instead of reading the two files back.
void KeepWrittenRecords(const NodeConfigRecord& config, const DoorInfoRecord& door);

// Reads the node's configuration and door file with the door's own readers
// (the node argument, SYSTEM and the drive mapping of the booted machine) and
// logs the warnings; files it cannot read (missing, short, not regular files)
// are left for the door to report; takes the probe off a caller without
// ANSI. Run by host::RunDoor after the machine boots, before the lines open.
void CheckStartup(host::Settings& settings);

}  // namespace launch

// The doors the server runs: one process per caller, started with the
// caller's connection as its line and its node lock, each in a session of
// its own (a Ctrl-C at the server's terminal reaches the server alone),
// reaped when it ends, and ended in order when the server stops.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/serve/forked_doors.h"

namespace serve {

struct RunningDoor {
  pid_t Pid = 0;
  int Node = 0;
  std::string Name;  // for the log, UTF-8
};

struct DoorStart {
  std::string Program;    // the door executable
  std::string Config;     // the settings file
  std::string Log;        // the server's log file, which the door then keeps and reopens; empty: none
  std::string DropFile;
  std::string LineName;   // the door's environment entry for its line ...
  std::string LineValue;  // ... and its value: the inherited socket, its filters
  int Connection = -1;    // the caller's socket, inherited at its number
  int LockFd = -1;        // the node lock, inherited so the door holds it
  int Node = 0;
  std::string Name;       // for the log
};

// Starts the door in a new process (forked by the waiting door when the
// server has one, else spawned from the door's file; never a copy of the
// server) and closes the server's copies of the connection and the lock.
// False with the reason when no process could be made (both are closed then
// too).
bool StartDoor(std::vector<RunningDoor>& doors, DoorForker& forker, const DoorStart& start, std::string& reason);

// Becomes the door (one caller on standard input): answers only on failure.
void BecomeDoor(const DoorStart& start, std::string& reason);

// Collects every door that has ended (the server's children, and the
// waiting door's as it tells them), logging each end with its status;
// answers their nodes.
std::vector<int> ReapDoors(std::vector<RunningDoor>& doors, DoorForker& forker);

// Sends `signal` to every door that catches it: to one that does not, it
// would be the end.
void TellDoors(const std::vector<RunningDoor>& doors, int signal);

// Sends SIGHUP to every door, lowest node first, so each ends in order and
// writes its files back; waits until they have ended or `seconds` passed
// (watching `signalFd` for SIGCHLD, and the waiting door's answers), then
// kills the rest with SIGKILL; last lets the waiting door go.
void StopDoors(std::vector<RunningDoor>& doors, DoorForker& forker, int seconds, int signalFd);

}  // namespace serve

// The doors the server runs: one process per caller, started with the
// caller's connection as its line and its node lock, reaped when it ends, and
// ended in order when the server stops.
#pragma once
#include <string>

namespace serve {

struct DoorStart {
  std::string Program;   // the door executable
  std::string Config;    // the settings file
  std::string DropFile;
  int Connection = -1;   // the caller's socket, inherited at its number
  int LockFd = -1;       // the node lock, inherited so the door holds it
  int Node = 0;
  std::string Name;
  std::string ComLine;   // QUORLA_COM1 for the door (a web caller's line); empty: the drop file's
};

// Starts the door in a new process and closes the server's copies of the
// connection and the lock. False with the reason when no process could be
// made (the connection and the lock are closed then too).
bool StartDoor(const DoorStart& start, std::string& reason);

// Becomes the door (one caller on standard input): answers only on failure.
void BecomeDoor(const DoorStart& start, std::string& reason);

// Collects every door that has ended, logging each end with its status.
void ReapDoors();

int RunningDoors();

// Sends SIGHUP to every door, lowest node first, so each ends in order and
// writes its files back; waits until they have ended or `seconds` passed
// (watching `signalFd` for SIGCHLD), then kills the rest with SIGKILL.
void StopDoors(int seconds, int signalFd);

}  // namespace serve

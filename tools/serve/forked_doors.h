// The server's waiting door (host/door_forks.h): one door process started
// once, asked to fork a door for each caller, which then needs no exec.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace serve {

struct DoorForker {
  std::string Program;  // the door program; empty: every door is spawned from its file
  int Fd = -1;          // the server's end of the pair; -1 while it is not running
  pid_t Pid = 0;
  std::vector<std::pair<pid_t, int>> Ended;  // doors it reaped, not taken yet: pid and wait status
};

// Starts the waiting door from Program. False with the reason when it
// cannot be started.
bool StartDoorForker(DoorForker& forker, std::string& reason);

// Has the waiting door (started first when it is not running) fork a door
// with this command line and environment, the caller's connection and node
// lock at their own numbers in it. The door's pid, or 0 with the reason when
// none was forked; the server's copies of the descriptors stay open either way.
pid_t ForkDoor(DoorForker& forker, char* const argv[], char* const envp[], int connection, int lock,
               std::string& reason);

// Takes every answer waiting from the waiting door: the doors that ended go
// to Ended. When it has gone, the next ForkDoor starts it again.
void TakeForkerAnswers(DoorForker& forker);

// Lets the waiting door go (the server is stopping; its doors have ended).
void StopDoorForker(DoorForker& forker);

}  // namespace serve

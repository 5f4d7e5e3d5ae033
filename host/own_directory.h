// "A directory of my own": a real directory (not a link) of this user's that
// no other user may write in, so nobody else can plant a file or a link
// where this user writes. The door's node directories, the server's and the
// settings check all judge by this one rule, through a directory descriptor.
#pragma once
#include <string>

namespace host {

// Makes `name` under the directory `parent` (AT_FDCWD: the working
// directory) when it is missing, mode 0700 whatever the umask (set to 077
// around the call, which a program of one thread may do). False with errno
// set when it is missing and cannot be made.
bool MakeOwnDirectory(int parent, const std::string& name);

// Makes `name` under `parent` as MakeOwnDirectory does; opens it
// (`follow` false: a link in its place is refused) and judges it. The open
// directory, or -1 with the reason naming it as `shown`.
int OpenOwnDirectory(int parent, const std::string& name, const std::string& shown, bool follow,
                     std::string& reason);

// The rule alone, on an open directory: "" when it is this user's alone,
// else the reason naming it as `shown`.
std::string OwnDirectoryRefusal(int fd, const std::string& shown);

// Judges `name` under `parent` without making it: "" when it is missing or
// sound.
std::string ExistingDirectoryRefusal(int parent, const std::string& name, const std::string& shown);

}  // namespace host

// The server's own directories (the node directory, each node's serveN) and
// the drop file in them. Another local user must not be able to plant a link
// the server would then write through: each directory must be a real one of
// this user's that nobody else may write in, and the drop file is made anew,
// never opened through a link.
#pragma once
#include <string>

namespace serve {

// Opens the node directory (made 0700 when missing; the path itself may be a
// link the sysop made). -1 with the reason when it cannot be made or
// opened, or is not this user's alone.
int OpenNodeDirectory(const std::string& path, std::string& reason);

// The drop file of node `node`: its own directory under the node directory,
// so that each node's door reads only its own.
std::string DropFilePath(const std::string& nodeDir, int node);

// Writes `text` as node `node`'s drop file, in place of any old one; false
// with the reason on failure.
bool WriteDropFile(const std::string& nodeDir, int node, const std::string& text, std::string& reason);

}  // namespace serve

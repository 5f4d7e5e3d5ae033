// quorla-sysop --list: every live node, from the status records the doors
// keep in the node directory (every host's, when the hosts share it) and
// from the sockets of this host's socket directory, asked for their status;
// a record or a socket of a door that is gone is left out.
#pragma once
#include <string>
#include <vector>

namespace sysop {

// One field of a flat JSON object as the door writes it (a string unescaped,
// a number as its digits); empty when absent.
std::string JsonField(const std::string& object, const std::string& key);

// The status records of the live doors in a node directory: nodeDir/<n>/
// status.json while node n's lock is held by the process on the host the
// record names (a record left by a door that was killed is not).
std::vector<std::string> LiveNodeRecords(const std::string& nodeDir);

// The table's text for the status objects, a header line first.
std::string NodeTable(const std::vector<std::string>& statuses);

// Prints the live nodes of the settings file's node directory and socket
// directory as a table, or as one JSON array, by node and host; false with
// a message on standard error when the settings file cannot be read, or the
// socket directory it names cannot.
bool ListNodes(const std::string& config, bool json);

}  // namespace sysop

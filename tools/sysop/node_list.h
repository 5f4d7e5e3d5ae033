// quorla-sysop --list: every live node of a socket directory, asked for its
// status; a socket no door answers on (one a dead door left) is left out.
#pragma once
#include <string>
#include <vector>

namespace sysop {

// One field of a flat JSON object as the door writes it (a string unescaped,
// a number as its digits); empty when absent.
std::string JsonField(const std::string& object, const std::string& key);

// The table's text for the status objects, a header line first.
std::string NodeTable(const std::vector<std::string>& statuses);

// Prints the live nodes of the settings file's socket directory as a table,
// or as one JSON array; false with a message on standard error when the
// directory cannot be read.
bool ListNodes(const std::string& config, bool json);

}  // namespace sysop

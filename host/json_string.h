// Text as a JSON string, for the programs' and the sysop socket's JSON lines.
#pragma once
#include <string>
#include <string_view>

namespace host {

// The UTF-8 text quoted and escaped as a JSON string.
std::string JsonString(std::string_view utf8);

}  // namespace host

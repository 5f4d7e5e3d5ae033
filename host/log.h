// The log on standard error: one line per event, "YYYY-MM-DD HH:MM:SS node N
// TEXT" in host local time, each line in a single write so that lines of
// several processes sharing one log never mix.
#pragma once
#include <string>
#include <string_view>

namespace host {

// The node every later line names (0, the start value: "node -").
void SetLogNode(int node);

// Writes one line for the node set with SetLogNode.
void Log(std::string_view text);
// Writes one line for another node (0: "node -"): for a program that speaks
// for many nodes.
void LogForNode(int node, std::string_view text);

// The line as Log writes it, without the newline (exposed for tests).
std::string LogLine(long long epochSeconds, int node, std::string_view text);

// Makes pc::Log write here.
void RouteDoorLog();

}  // namespace host

// The door's answer to the sysop socket's status request: who is on this
// node, how they came, since when, their minutes left and what the door is
// doing, as one JSON object.
#pragma once
#include <string>

namespace host {

// How the caller came ("telnet", "stdio", "local", ...), told by the launch.
void SetCallerVia(const std::string& via);
// Notes the node and the start time; run as the door starts.
void NoteDoorStart(int node);

// {"node":1,"caller":"...","via":"telnet","since":"2026-12-25T07:40:00Z",
//  "since_epoch":1798184400,"minutes_left":59,"doing":"menu","pid":123,
//  "host":"door1"}
std::string SysopStatusJson();

}  // namespace host

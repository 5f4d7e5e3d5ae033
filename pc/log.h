// The door's log: one line per event a sysop may want to read later (the
// start, an order filed, a chat, the end). The host decides where the lines
// go; the door only names the event.
#pragma once
#include <string_view>

namespace pc {

// Set by the host: takes one event's text (no time, node or newline). While
// unset, events go nowhere.
extern void (*LogSink)(std::string_view event);

// Logs one event.
void Log(std::string_view event);

}  // namespace pc

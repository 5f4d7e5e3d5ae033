// The door's log: one line per event a sysop may want to read later (the
// start, an order filed, a chat, the end). The host decides where the lines
// go; the door only names the event.
#pragma once
#include <string>
#include <string_view>

namespace pc {

// Set by the host: takes one event's text (no time, node or newline). While
// unset, events go nowhere.
extern void (*LogSink)(std::string_view event);

// Set by the host: the log's own text for text in the PC's code page (a
// caller's or a recipient's name). While unset, the bytes stay as they are.
extern std::string (*LogTextOf)(std::string_view pcText);

// Logs one event.
void Log(std::string_view event);
// Text in the PC's code page as the log writes it, for the events that
// carry a name.
std::string LogText(std::string_view pcText);

}  // namespace pc

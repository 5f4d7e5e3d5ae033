// The door's event log: events handed to the host-set sink.
#include "pc/log.h"

namespace pc {

void (*LogSink)(std::string_view event) = nullptr;

std::string (*LogTextOf)(std::string_view pcText) = nullptr;

void Log(std::string_view event) {
  if (LogSink) LogSink(event);
}

std::string LogText(std::string_view pcText) { return LogTextOf ? LogTextOf(pcText) : std::string(pcText); }

}  // namespace pc

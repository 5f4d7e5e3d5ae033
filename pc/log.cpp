// The door's event log: events handed to the host-set sink.
#include "pc/log.h"

namespace pc {

void (*LogSink)(std::string_view event) = nullptr;

void Log(std::string_view event) {
  if (LogSink) LogSink(event);
}

}  // namespace pc

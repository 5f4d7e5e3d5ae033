// Choosing the caller's line for the drop-file form.
#include "launch/caller_line.h"

namespace launch {
namespace {

bool EnvironmentHas(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment)
    if (entry.starts_with(name + "=") && entry.size() > name.size() + 1) return true;
  return false;
}

}  // namespace

bool BindCallerLine(const DropFile& file, const LaunchOptions& options, host::LineCharset charset,
                    const std::vector<std::string>& environment, CallerLineBinding& binding, std::string& error) {
  binding = CallerLineBinding{};
  binding.ComPort = file.ComPort >= 1 ? file.ComPort : 1;
  const std::string name = "QUORLA_COM" + std::to_string(binding.ComPort);
  const bool bound = EnvironmentHas(environment, name);
  std::string value;
  if (options.Stdio) {
    value = "stdio";
    binding.NoLocalScreen = true;
  } else if (options.Socket >= 0) {
    binding.Descriptor = options.Socket;
    value = "fd:" + std::to_string(options.Socket) + (file.Line == CallerLine::Descriptor ? "" : ",telnet");
  } else if (file.Line == CallerLine::Socket || file.Line == CallerLine::Descriptor) {
    if (file.Descriptor < 0 && !bound)
      return error = "DOOR32.SYS line 2 gives no descriptor for the caller's line", false;
    binding.Descriptor = file.Descriptor;
    value = "fd:" + std::to_string(file.Descriptor) + (file.Line == CallerLine::Socket ? ",telnet" : "");
  } else if (file.Line == CallerLine::ComPort) {
    if (!bound)
      return error = "the caller is remote on COM" + std::to_string(file.ComPort) +
                     " but no line is given: use --stdio, --socket N or " + name,
             false;
  } else {
    return true;  // a local login: a line the environment binds stays unused (start-up warns)
  }
  binding.LocalLogin = false;
  if (bound) {
    binding.Descriptor = -1;  // the environment's line; host settings check it
    return true;
  }
  binding.ComValue = value + (charset == host::LineCharset::Utf8   ? ",utf8"
                              : charset == host::LineCharset::Auto ? ",utf8=auto"
                                                                    : "");
  return true;
}

}  // namespace launch

// Choosing the caller's line for the drop-file form.
#include "launch/caller_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launch {
namespace {

bool EnvironmentHas(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment)
    if (entry.starts_with(name + "=") && entry.size() > name.size() + 1) return true;
  return false;
}

// An open stream socket: what a BBS hands over as the caller's connection.
bool IsStreamSocket(int fd) {
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

bool TelnetOnSocket(const SysopSettings& settings, const std::vector<std::string>& environment) {
  switch (settings.InheritedSocketTelnet) {
    case SocketTelnet::Yes: return true;
    case SocketTelnet::No: return false;
    case SocketTelnet::Auto: break;
  }
  return !EnvironmentHas(environment, "SBBSNODE");
}

}  // namespace

bool BindCallerLine(const DropFile& file, const LaunchOptions& options, const SysopSettings& settings,
                    const std::vector<std::string>& environment, CallerLineBinding& binding, std::string& error) {
  binding = CallerLineBinding{};
  binding.ComPort = file.ComPort >= 1 ? file.ComPort : 1;
  const std::string name = "QUORLA_COM" + std::to_string(binding.ComPort);
  const bool bound = EnvironmentHas(environment, name);
  const std::string telnet = TelnetOnSocket(settings, environment) ? ",telnet" : "";
  // A handle that is a socket, or a number that is not open (launch then
  // says the caller has gone), is the caller's socket; -1 or an open
  // descriptor of another kind is not.
  const bool handedSocket =
      IsStreamSocket(file.Descriptor) || (file.Descriptor >= 0 && fcntl(file.Descriptor, F_GETFD) < 0);
  std::string value;
  if (options.Stdio) {
    value = "stdio";
  } else if (options.Socket >= 0) {
    binding.Descriptor = options.Socket;
    value = "fd:" + std::to_string(options.Socket) + (file.Line == CallerLine::Descriptor ? "" : telnet);
  } else if (file.Line == CallerLine::Descriptor) {
    if (file.Descriptor < 0 && !bound)
      return error = "DOOR32.SYS line 2 gives no descriptor for the caller's line", false;
    binding.Descriptor = file.Descriptor;
    value = "fd:" + std::to_string(file.Descriptor);
  } else if ((file.Line == CallerLine::Socket && handedSocket) ||
             (file.Line == CallerLine::Local && IsStreamSocket(file.Descriptor))) {
    binding.Descriptor = file.Descriptor;
    value = "fd:" + std::to_string(file.Descriptor) + telnet;
  } else if (file.Line == CallerLine::Socket) {
    if (!isatty(STDIN_FILENO) && !IsStreamSocket(STDIN_FILENO) && !bound)
      return error = "DOOR32.SYS line 2 (" + std::to_string(file.Descriptor) +
                     ") is no socket, and standard input is no terminal or socket for the caller's line",
             false;
    value = "stdio";
  } else if (file.Line == CallerLine::ComPort) {
    if (!bound)
      return error = "the caller is remote on COM" + std::to_string(file.ComPort) +
                     " but no line is given: use --stdio, --socket N or " + name,
             false;
  } else {
    return true;  // a local login: a line the environment binds stays unused (start-up warns)
  }
  binding.LocalLogin = false;
  binding.NoLocalScreen = options.Stdio || (value == "stdio" && !bound);
  if (bound) {
    binding.Descriptor = -1;  // the environment's line; host settings check it
    return true;
  }
  binding.ComValue = value + (settings.Utf8 == host::LineCharset::Utf8   ? ",utf8"
                              : settings.Utf8 == host::LineCharset::Auto ? ",utf8=auto"
                                                                    : "");
  return true;
}

}  // namespace launch

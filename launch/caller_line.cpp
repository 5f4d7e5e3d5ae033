// Choosing the caller's line for the drop-file form.
#include "launch/caller_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launch {
namespace {

// The environment's value of `name`; empty when unset or empty.
std::string EnvironmentValue(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment)
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  return "";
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
  return EnvironmentValue(environment, "SBBSNODE").empty();
}

// The settings' utf8 on the line chosen: auto only where the door owns the
// line and the caller's terminal takes ANSI, which the probe needs.
void SetCharset(const DropFile& file, const SysopSettings& settings, CallerLineBinding& binding) {
  host::LineValue& line = *binding.Line;
  line.Charset = settings.Utf8;
  if (settings.Utf8 != host::LineCharset::Auto) return;
  std::string why;
  if (!file.Ansi)
    why = "the drop file says the caller's terminal takes no ANSI";
  else if (line.Kind != host::LineKind::Stdio || !isatty(STDIN_FILENO))
    why = "the BBS settled the caller's line (a socket it handed over or relays)";
  if (why.empty()) return;
  binding.CharsetNote = "utf8 = auto: " + why + ", so it is not probed: code page 437";
  line.Charset = host::LineCharset::Cp437;
}

}  // namespace

bool BindCallerLine(const DropFile& file, const LaunchOptions& options, const SysopSettings& settings,
                    const std::vector<std::string>& environment, CallerLineBinding& binding, std::string& error) {
  binding = CallerLineBinding{};
  binding.ComPort = file.ComPort >= 1 ? file.ComPort : 1;
  const std::string name = "QUORLA_COM" + std::to_string(binding.ComPort);
  const std::string bound = EnvironmentValue(environment, name);
  const bool telnet = TelnetOnSocket(settings, environment);
  // A handle that is a socket, or a number that is not open (launch then
  // says the caller has gone), is the caller's socket; -1 or an open
  // descriptor of another kind is not.
  const bool handedSocket =
      IsStreamSocket(file.Descriptor) || (file.Descriptor >= 0 && fcntl(file.Descriptor, F_GETFD) < 0);
  host::LineValue line = host::StandardLineValue(binding.ComPort - 1);  // stdio unless another is chosen
  auto socket = [&](int fd, bool speaksTelnet) {
    line.Kind = host::LineKind::Fd;
    line.Fd = fd;
    line.Telnet = speaksTelnet;
    binding.Descriptor = fd;
  };
  if (options.Stdio) {
    line.Kind = host::LineKind::Stdio;
  } else if (!options.Connect.empty()) {
    std::string reason;
    host::ParseLineValue("tcp-connect:" + options.Connect, binding.ComPort - 1, line, reason);  // checked when read
  } else if (options.Socket >= 0) {
    socket(options.Socket, file.Line != CallerLine::Descriptor && telnet);
  } else if (file.Line == CallerLine::Descriptor) {
    if (file.Descriptor < 0 && bound.empty())
      return error = "DOOR32.SYS line 2 gives no descriptor for the caller's line", false;
    socket(file.Descriptor, false);
  } else if (file.Line == CallerLine::Socket && handedSocket) {
    socket(file.Descriptor, telnet);
  } else if (file.Line == CallerLine::Local && IsStreamSocket(file.Descriptor)) {
    if (!isatty(STDIN_FILENO)) socket(file.Descriptor, telnet);  // else the terminal the BBS relays
  } else if (file.Line == CallerLine::Socket) {
    if (!isatty(STDIN_FILENO) && !IsStreamSocket(STDIN_FILENO) && bound.empty())
      return error = "DOOR32.SYS line 2 (" + std::to_string(file.Descriptor) +
                     ") is no socket, and standard input is no terminal or socket for the caller's line",
             false;
  } else if (file.Line == CallerLine::ComPort) {
    if (bound.empty())
      return error = "the caller is remote on COM" + std::to_string(file.ComPort) +
                     " but no line is given: use --stdio, --socket N, --connect HOST:PORT or " + name,
             false;
  } else {
    return true;  // a local login: a line the environment binds stays unused (start-up warns)
  }
  binding.LocalLogin = false;
  binding.NoLocalScreen = options.Stdio || !options.Connect.empty();
  if (!bound.empty()) {
    binding.Descriptor = -1;  // the environment's line; host settings check it
    binding.LineFromEnvironment = true;
    host::LineValue value;
    std::string reason;
    if (host::ParseLineValue(bound, binding.ComPort - 1, value, reason)) binding.Line = value;
    return true;
  }
  binding.NoLocalScreen = binding.NoLocalScreen || line.Kind == host::LineKind::Stdio;
  binding.Line = line;
  SetCharset(file, settings, binding);
  return true;
}

}  // namespace launch

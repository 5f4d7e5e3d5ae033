// quorla-serve: a door server. Takes telnet and rlogin callers, gives each a
// free node, a drop file and its own door process, and ends the doors in
// order when told to stop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/line_tcp.h"
#include "host/log.h"
#include "tools/serve/callers.h"
#include "tools/serve/doors.h"

namespace {

constexpr int ListenBacklog = 64;

// The directory of this program, with its slash ("" when unknown).
std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string self(path, static_cast<size_t>(length));
  return self.substr(0, self.rfind('/') + 1);
}

// The page beside the program in a build tree, else where it is installed.
std::string DefaultWebRoot() {
  const std::string beside = ProgramDirectory() + "web";
  struct stat st;
  return stat((beside + "/index.html").c_str(), &st) == 0 ? beside : QUORLA_WEB_DIR;
}

// SIGCHLD, SIGTERM, SIGINT and SIGHUP arrive through a descriptor the loop
// watches; they are blocked for the server itself (the doors unblock them).
int WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Answers true when a stop was asked for.
bool TakeSignals(int signalFd) {
  bool stop = false;
  signalfd_siginfo info;
  while (read(signalFd, &info, sizeof info) == sizeof info)
    stop |= info.ssi_signo != SIGCHLD;
  serve::ReapDoors();
  return stop;
}

int Listen(const std::string& host, const std::string& port, const char* kind) {
  std::string reason;
  const int fd = host::ListenTcp(host, port, reason, ListenBacklog);
  if (fd < 0)
    host::LogForNode(0, reason);
  else
    host::LogForNode(0, std::string(kind) + " callers on " +
                            host::TcpAddress(host, std::to_string(host::BoundPort(fd))));
  return fd;
}

// The loop of the server: listeners, connecting callers, signals.
int Serve(serve::ServeContext& context, int signalFd) {
  struct Listener {
    int Fd;
    serve::Protocol Kind;
  };
  std::vector<Listener> listeners;
  const serve::ServeOptions& options = context.Options;
  if (!options.ListenHost.empty())
    listeners.push_back(
        {Listen(options.ListenHost, options.ListenPort, "telnet"), serve::Protocol::Telnet});
  if (!options.RloginHost.empty())
    listeners.push_back(
        {Listen(options.RloginHost, options.RloginPort, "rlogin"), serve::Protocol::Rlogin});
  if (!options.WebHost.empty())
    listeners.push_back({Listen(options.WebHost, options.WebPort, "web"), serve::Protocol::Web});
  for (const Listener& l : listeners)
    if (l.Fd < 0) return 1;
  for (;;) {
    std::vector<pollfd> fds = {{signalFd, POLLIN, 0}};
    for (const Listener& l : listeners) fds.push_back({l.Fd, POLLIN, 0});
    const size_t callers = fds.size();
    serve::WatchCallers(fds);
    if (poll(fds.data(), fds.size(), serve::NextCallerDeadline()) < 0 && errno != EINTR) {
      host::LogForNode(0, std::string("poll failed: ") + std::strerror(errno));
      return 1;
    }
    if (fds[0].revents && TakeSignals(signalFd)) break;
    serve::TakeCallers(context, fds, callers);
    for (size_t i = 0; i < listeners.size(); ++i) {
      if (!fds[1 + i].revents) continue;
      int caller;
      while ((caller = host::AcceptConnection(listeners[i].Fd)) >= 0)
        serve::AdmitCaller(context, caller, listeners[i].Kind);
    }
  }
  host::LogForNode(0, "stopping: " + std::to_string(serve::RunningDoors()) + " doors running");
  for (const Listener& l : listeners) close(l.Fd);
  serve::DropCallers();
  serve::StopDoors(options.StopSeconds, signalFd);
  host::LogForNode(0, "stopped");
  return 0;
}

// One caller on standard input: it is moved off the standard descriptors
// (inetd puts the socket on all three), logged in, and the door takes this
// process over.
int ServeStandardInput(serve::ServeContext& context, int signalFd) {
  const int connection = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  struct stat in, err;
  const bool errIsConnection = fstat(STDIN_FILENO, &in) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
                               in.st_dev == err.st_dev && in.st_ino == err.st_ino;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  if (errIsConnection) dup2(null, STDERR_FILENO);
  close(null);
  fcntl(connection, F_SETFL, fcntl(connection, F_GETFL) | O_NONBLOCK);
  context.BecomeDoor = true;
  const serve::Protocol kind = context.Options.StdinRlogin ? serve::Protocol::Rlogin
                               : context.Options.StdinWeb  ? serve::Protocol::Web
                                                           : serve::Protocol::Telnet;
  serve::AdmitCaller(context, connection, kind);
  while (serve::ConnectingCallers() > 0) {
    std::vector<pollfd> fds = {{signalFd, POLLIN, 0}};
    serve::WatchCallers(fds);
    poll(fds.data(), fds.size(), serve::NextCallerDeadline());
    if (fds[0].revents && TakeSignals(signalFd)) break;
    serve::TakeCallers(context, fds, 1);
  }
  serve::DropCallers();
  return 0;  // a door would have replaced this process
}

}  // namespace

int main(int argc, char** argv) {
  serve::ServeContext context;
  std::string error;
  if (!serve::ParseServeOptions(argc, argv, context.Options, error)) {
    std::fprintf(stderr, "quorla-serve: %s\n%s", error.c_str(), serve::ServeUsage);
    return 2;
  }
  const serve::ServeOptions& options = context.Options;
  if (options.Help) return std::fputs(serve::ServeUsage, stdout) < 0;
  if (options.Version) return std::printf("quorla-serve %s\n", QUORLA_VERSION) < 0;
  if (!options.Log.empty()) {
    const int log = open(options.Log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (log < 0) {
      std::fprintf(stderr, "quorla-serve: cannot open %s\n", options.Log.c_str());
      return 2;
    }
    dup2(log, STDERR_FILENO);
    close(log);
  }
  std::vector<std::string> errors;
  context.Settings = launch::ReadSettingsFile(options.Config, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) host::LogForNode(0, e);
    return 2;
  }
  context.Config = options.Config;
  context.DoorProgram = options.Door.empty() ? ProgramDirectory() + "quorla" : options.Door;
  context.Web = {options.WebRoot.empty() ? DefaultWebRoot() : options.WebRoot, options.WebOrigins,
                 options.WebProxies};
  const int signalFd = WatchSignals();
  return options.Stdin ? ServeStandardInput(context, signalFd) : Serve(context, signalFd);
}

// quorla-serve: a door server. Takes telnet, rlogin, web (a browser's page
// and its WebSocket) and SSH callers, on listeners of their own or one on
// standard input, behind a load balancer's PROXY header if need be; gives
// each logged-in one a free node, a drop file and its own door process, and
// ends the doors in order when told to stop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/line_tcp.h"
#include "host/log.h"
#include "host/options.h"
#include "launch/settings_check.h"
#include "launch/shared_area.h"
#include "host/monotonic_clock.h"
#include "tools/serve/caller.h"
#include "tools/serve/doors.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/server.h"
#include "tools/serve/ssh_process.h"
#include "tools/serve/state_dir.h"

namespace {

// The directory of this program, with its slash ("" when unknown).
std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string self(path, static_cast<size_t>(length));
  return self.substr(0, self.rfind('/') + 1);
}

// The web page beside the program in a build tree, else where it is
// installed with it (bin/ and share/ under one prefix).
std::string DefaultWebRoot() {
  const std::string beside = ProgramDirectory() + "web";
  struct stat st;
  return stat((beside + "/index.html").c_str(), &st) == 0 ? beside : ProgramDirectory() + "../share/quorla/web";
}

// The longest listen queue the kernel allows: callers the server has not
// taken yet wait there between two wake-ups.
int ListenBacklog() {
  std::ifstream file("/proc/sys/net/core/somaxconn");
  int most = 0;
  return file >> most && most > 0 ? most : 4096;
}

// Appends standard error to the log file (again, after it was rotated);
// false when it cannot be opened.
bool OpenLog(const std::string& path) {
  const int log = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (log < 0) return false;
  dup2(log, STDERR_FILENO);
  close(log);
  return true;
}

// SIGCHLD, SIGTERM, SIGINT, SIGHUP and SIGUSR1 arrive through a descriptor
// the loop watches; they are blocked for the server itself (the doors
// unblock them).
int WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Takes the waiting signals: reaps ended doors, reopens the log and reads
// the page's files again on SIGHUP or SIGUSR1 (and passes SIGUSR1 on to the
// doors that catch it); answers true
// when a stop was asked for (SIGTERM, SIGINT).
bool TakeSignals(serve::Server& server, int signalFd) {
  bool stop = false, reopen = false;
  signalfd_siginfo info;
  // One caller on standard input is stopped by SIGHUP, as the door it
  // becomes would be (the service units stop it so).
  const bool hupStops = server.Context.BecomeDoor;
  while (read(signalFd, &info, sizeof info) == sizeof info) {
    stop |= info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT || (hupStops && info.ssi_signo == SIGHUP);
    reopen |= (!hupStops && info.ssi_signo == SIGHUP) || info.ssi_signo == SIGUSR1;
  }
  serve::ReapServerDoors(server);
  const std::string& log = server.Context.Options.Log;
  if (reopen && !log.empty() && !OpenLog(log))
    host::LogForNode(0, "cannot open " + log + " again: " + std::strerror(errno) + "; the log goes on as before");
  if (reopen) serve::TellDoors(server.Doors, SIGUSR1);
  serve::WebSettings& web = server.Context.Web;
  if (reopen && !web.PageDirectory.empty()) {
    web.Pages = serve::LoadPageFiles(web.PageDirectory);
    host::LogForNode(0, "web page read again from " + web.PageDirectory);
    for (const auto& [name, page] : web.Pages)
      if (!page.Response) host::LogForNode(0, "web page: " + page.Reason);
  }
  return stop;
}

bool Listen(serve::Server& server, const std::string& host, const std::string& port, serve::ListenerKind kind) {
  std::string reason;
  const int fd = host::ListenTcp(host, port, reason, ListenBacklog());
  if (fd < 0) {
    host::LogForNode(0, reason);
    return false;
  }
  server.Listeners.push_back({fd, kind, 0});
  const char* name = kind == serve::ListenerKind::Telnet   ? "telnet"
                     : kind == serve::ListenerKind::Rlogin ? "rlogin"
                     : kind == serve::ListenerKind::Ssh    ? "SSH"
                                                           : "web";
  host::LogForNode(0, std::string(name) + " callers on " + host::TcpAddress(host, std::to_string(host::BoundPort(fd))));
  return true;
}

// What every caller would need: the node directory, this user's alone, and
// the message area. One line and false when either is not there.
bool CheckPlaces(const serve::ServeContext& context) {
  std::string reason;
  const int nodes = serve::OpenNodeDirectory(context.Settings.NodeDirectory, reason);
  if (nodes < 0) {
    host::LogForNode(0, "cannot serve: node directory: " + reason);
    return false;
  }
  close(nodes);
  // Several servers share this node directory: their lines name their host.
  host::NameHostInLog(launch::OnSharedFilesystem(context.Settings.NodeDirectory));
  const std::string& area = context.Settings.Area;
  struct stat info;
  errno = 0;
  if (stat(area.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || access(area.c_str(), W_OK | X_OK) != 0) {
    host::LogForNode(0, "cannot serve: message area " + area + " is not a directory the door can write in" +
                            (errno ? std::string(": ") + std::strerror(errno) : ""));
    return false;
  }
  return true;
}

// The host key and the allowed keys, and the SSH front started, when SSH
// callers are taken.
bool LoadSshKeys(serve::ServeContext& context) {
  if (context.Options.SshHost.empty() && !context.Options.StdinSsh) return true;
  std::string reason;
  context.Ssh.ManyCallers = !context.Options.StdinSsh;
  if (serve::PrepareSshFrontDoor(context.Settings.SshHostKey, context.Settings.SshAuthorizedKeys, ProgramDirectory(),
                                 context.Options.LoginSeconds, context.Ssh, reason))
    return true;
  host::LogForNode(0, "cannot serve SSH callers: " + reason);
  return false;
}

// One round of the loop: waits for the next event or deadline, then steps.
// False when a stop was asked for.
bool Round(serve::Server& server, int signalFd) {
  std::vector<pollfd> fds = serve::ServerWatches(server);
  fds.push_back({server.Forker.Fd, POLLIN, 0});  // a door it forked has ended (ignored while it is -1)
  fds.push_back({signalFd, POLLIN, 0});
  if (poll(fds.data(), fds.size(), serve::MillisToNextDeadline(server, host::MonotonicMillis())) < 0 &&
      errno != EINTR) {
    host::LogForNode(0, std::string("poll failed: ") + std::strerror(errno));
    return false;
  }
  const bool signalled = fds.back().revents != 0;
  fds.pop_back();
  if (fds.back().revents) serve::ReapServerDoors(server);
  fds.pop_back();
  if (signalled && TakeSignals(server, signalFd)) return false;
  serve::StepServer(server, fds, host::MonotonicMillis());
  // Ends the waiting door told while it was asked for a door were read then,
  // and no descriptor will say so again: their nodes are given back now.
  if (!server.Forker.Ended.empty()) serve::ReapServerDoors(server);
  return true;
}

int Serve(serve::Server& server, int signalFd) {
  const serve::ServeOptions& options = server.Context.Options;
  if (!options.ListenHost.empty() && !Listen(server, options.ListenHost, options.ListenPort, serve::ListenerKind::Telnet))
    return 1;
  if (!options.RloginHost.empty() && !Listen(server, options.RloginHost, options.RloginPort, serve::ListenerKind::Rlogin))
    return 1;
  if (!options.WebHost.empty() && !Listen(server, options.WebHost, options.WebPort, serve::ListenerKind::Web))
    return 1;
  if (!options.SshHost.empty() && !Listen(server, options.SshHost, options.SshPort, serve::ListenerKind::Ssh))
    return 1;
  // The server's own door is forked from one waiting door, which loaded it
  // once; another program named by --door is started from its file for each.
  server.Forker.Program = options.Door.empty() ? server.Context.DoorProgram : "";
  if (std::string reason; !server.Forker.Program.empty() && !serve::StartDoorForker(server.Forker, reason)) {
    host::LogForNode(0, reason + "; each door is started from its file");
    server.Forker.Program.clear();
  }
  while (Round(server, signalFd)) {
  }
  host::LogForNode(0, "stopping: " + std::to_string(server.Doors.size()) + " doors running");
  serve::DropCallers(server);
  serve::StopDoors(server.Doors, server.Forker, options.StopSeconds, signalFd);
  host::LogForNode(0, "stopped");
  return 0;
}

serve::ListenerKind StdinKind(const serve::ServeOptions& options) {
  return options.StdinRlogin ? serve::ListenerKind::Rlogin
         : options.StdinWeb  ? serve::ListenerKind::Web
         : options.StdinSsh  ? serve::ListenerKind::Ssh
                             : serve::ListenerKind::Telnet;
}

// A caller on standard input while the settings are broken hears that the
// door is closed, and the log (the journal, under systemd) says why. The exit
// status is one the service units count as success, so such calls leave no
// failed unit behind.
constexpr int ClosedExit = 75;  // EX_TEMPFAIL, which no door ends with
constexpr const char* Closed = "The door is closed for now; please call again later.\r\n";

int TurnAway(const serve::ServeOptions& options) {
  host::LogForNode(0, "the door is closed to callers until " + options.Config + " is mended");
  // A caller who never hangs up holds this process no longer than this.
  const timeval wait{2, 0};
  setsockopt(STDIN_FILENO, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  serve::HangUpWith(STDIN_FILENO, serve::OpsFor(StdinKind(options)).RefusalWords(Closed));
  return ClosedExit;
}

// One caller on standard input: it is moved off the standard descriptors
// (inetd puts the socket on all three), logged in, and the door takes this
// process over.
int ServeStandardInput(serve::Server& server, int signalFd) {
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
  server.Context.BecomeDoor = true;
  serve::AdmitCaller(server, connection, StdinKind(server.Context.Options), host::MonotonicMillis());
  while (!server.Callers.empty() && Round(server, signalFd)) {
  }
  serve::DropCallers(server);
  return 0;  // a door would have replaced this process
}

}  // namespace

int main(int argc, char** argv) {
  // Descriptors the server was started with (a shell's, a supervisor's)
  // stay its own and never reach a door or an SSH process.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  serve::ServeContext context;
  std::string error;
  if (!serve::ParseServeOptions(argc, argv, context.Options, error)) {
    std::fputs(host::UsageRefusal("quorla-serve", error).c_str(), stderr);
    return 2;
  }
  const serve::ServeOptions& options = context.Options;
  if (options.Help) return std::fputs(serve::ServeUsage().c_str(), stdout) < 0;
  const std::string door = options.Door.empty() ? ProgramDirectory() + "quorla" : options.Door;
  if (options.Check) return launch::CheckSettingsFile(options.Config, door);
  if (options.Version) return std::printf("quorla-serve %s\n", QUORLA_VERSION) < 0;
  if (!options.Log.empty() && !OpenLog(options.Log)) {
    std::fprintf(stderr, "quorla-serve: cannot open %s\n", options.Log.c_str());
    return 2;
  }
  // One caller's server checks everything first, as --check does: no caller
  // should meet a door that cannot file their order.
  std::vector<std::string> errors;
  if (options.Stdin) errors = launch::CheckSettings(options.Config, door);
  if (errors.empty()) context.Settings = launch::ReadSettingsFile(options.Config, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) host::LogForNode(0, e);
    return options.Stdin ? TurnAway(options) : 2;
  }
  context.Config = options.Config;
  context.Log = options.Log;
  // Each door makes its own node's socket in the settings' socket
  // directory; one path for several doors would make the second one fail.
  if (getenv("QUORLA_SYSOP_SOCKET") && (options.Nodes > 1 || !context.Settings.SysopSocketDirectory.empty())) {
    host::LogForNode(0, "QUORLA_SYSOP_SOCKET is not passed to the doors: set sysop_socket_directory in " +
                            options.Config + " for each node's socket");
    unsetenv("QUORLA_SYSOP_SOCKET");
  }
  context.DoorProgram = door;
  const bool web = !options.WebHost.empty() || options.StdinWeb;
  context.Web = {web ? (options.WebRoot.empty() ? DefaultWebRoot() : options.WebRoot) : "", {}, options.WebOrigins,
                 options.WebProxies};
  if (!CheckPlaces(context) || !LoadSshKeys(context)) return options.Stdin ? TurnAway(options) : 1;
  const int signalFd = WatchSignals();
  serve::Server server = serve::MakeServer(context);
  return options.Stdin ? ServeStandardInput(server, signalFd) : Serve(server, signalFd);
}

// quorla-sysop [--spy] NODE|SOCKET: attaches to a running door's sysop
// socket, shows its screen live and types the sysop's keys into it;
// quorla-sysop --list: every live node.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ncursesw/curses.h>

#include "host/screen_line.h"
#include "tools/sysop_client/sysop_client.h"
#include "host/options.h"
#include "host/settings_path.h"
#include "tools/sysop/keys.h"
#include "tools/sysop/node_list.h"
#include "tools/sysop/view.h"
#include "host/monotonic_clock.h"

namespace sysop {
namespace {

// Three seconds, in the microseconds of MonotonicMicros, to which it is added to get a note's end.
constexpr int64_t NoteMicros = 3000000;
// No answer line of a door is anywhere near this long.
constexpr size_t MaxLineBytes = 1024 * 1024;

// Process exit statuses. Detaching also leaves with 0, as Session starts with DoorEnded; a stop
// signal replaces it with 128 plus its number.
enum Exit { DoorEnded = 0, CannotAttach = 1, Usage = 2 };

// Written by the signal handler and read by Run; volatile sig_atomic_t is the type the language
// allows for that. 0 means no signal so far.
volatile sig_atomic_t StopSignal = 0;

// Only stores the number, since little else is allowed inside a handler. Run does the actual
// stopping, so the terminal is restored on the way out.
void NoteStop(int signal) { StopSignal = signal; }

struct Options {
  bool Spy = false, List = false, Json = false, Help = false, Version = false;
  std::string Config;  // empty: host::DefaultSettingsPath()
};

std::vector<host::Setting> OptionTable(Options& o) {
  return {
      {"--spy", "", "watch only: keys are not sent", host::Switch(&o.Spy)},
      {"--list", "", "list every live node: caller, how they came, since, minutes left, doing", host::Switch(&o.List)},
      {"--json", "", "with --list: one JSON array", host::Switch(&o.Json)},
      {"--config", "FILE", "the settings file naming the socket directory (default ./quorla.conf, else the "
       "installed one)", host::Text(&o.Config)},
      {"--help", "", "this text", host::Switch(&o.Help)},
      {"--version", "", "the version", host::Switch(&o.Version)},
  };
}

std::string HelpText() {
  Options unused;
  return "usage: quorla-sysop [--spy] [--config FILE] NODE\n"
         "       quorla-sysop [--spy] SOCKET\n"
         "       quorla-sysop --list [--json] [--config FILE]\n"
         "Shows the screen of node NODE's door (its socket in the settings file's\n"
         "sysop_socket_directory), or of the door listening on SOCKET (a path, its\n"
         "QUORLA_SYSOP_SOCKET), and types your keys into it as the door's own\n"
         "terminal would.\n" +
         host::OptionsHelp(OptionTable(unused)) +
         "Keys: Ctrl-] detaches (the door runs on). Esc then a letter is Alt-letter.\n"
         "Ctrl-\\ then 1..9, 0 is F1..F10; Ctrl-\\ s or c then a digit Shift- or Ctrl-F1..F10;\n"
         "Ctrl-\\ a then a letter Alt-letter; Ctrl-\\ Ctrl-\\ and Ctrl-\\ ] type those keys.\n"
         "Exit: 0 detached or the door ended, 1 cannot attach, 2 usage, 128+N signal N.\n";
}

int UsageError(const std::string& reason) {
  std::fputs(host::UsageRefusal("quorla-sysop", reason).c_str(), stderr);
  return Usage;
}

// State of one attachment, passed by reference through Run and its helpers. The helper that ends
// the session sets Ending and returns false; Main prints it after the view is closed.
struct Session {
  int Fd = -1;
  bool Spy = false;
  SysopKeys Keys;
  std::string Received;  // not yet a whole line
  std::string Ending;    // why the session ended, for standard error
  int Code = DoorEnded;
};

// A line is tried as a screen first, then as an error, whose text starts after the six characters
// of "error ". Other lines are ignored. ParseScreenLine needs no host:: because its argument's
// type lies in that namespace.
void TakeLine(std::string_view line) {
  host::ScreenImage image;
  if (ParseScreenLine(line, image)) {
    ShowScreen(image);
  } else if (line.starts_with("error ")) {
    ShowViewNote("door: " + std::string(line.substr(6)), host::MonotonicMicros() + NoteMicros);
  }
}

// Reads what the door sent; false when the connection has ended.
bool TakeSocket(Session& session) {
  char buffer[65536];
  for (;;) {
    // MSG_DONTWAIT keeps the loop from blocking: it reads until the socket is empty, then goes on
    // to the lines. Waiting is left to the poll in Run.
    const ssize_t count = recv(session.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A count of 0 is an orderly close by the door; other negative counts are real errors. Both
    // end the session.
    if (count <= 0) {
      session.Ending = "the door closed the connection";
      return false;
    }
    session.Received.append(buffer, static_cast<size_t>(count));
  }
  // Takes out whole lines and keeps the rest for the next call. From "ab\ncd", TakeLine gets "ab",
  // start becomes 3 and "cd" stays. The views point into Received, so it is erased only after the
  // loop.
  size_t start = 0, end;
  while ((end = session.Received.find('\n', start)) != std::string::npos) {
    TakeLine(std::string_view(session.Received).substr(start, end - start));
    start = end + 1;
  }
  session.Received.erase(0, start);
  // Tested after the whole lines are gone, so only an unfinished line counts, not a burst of many
  // short ones.
  if (session.Received.size() > MaxLineBytes) {
    session.Ending = "the socket sent a line longer than 1 MiB; is a Quorla door listening there?";
    return false;
  }
  return true;
}

// Sends what the keys ask for; false when the session is over.
bool Act(Session& session, const SysopKeyResult& result) {
  // Comes before the spy test, so Ctrl-] works when watching only.
  if (result.Detach) {
    session.Ending = "detached; the door runs on";
    return false;
  }
  if (!result.Note.empty()) ShowViewNote(result.Note, host::MonotonicMicros() + NoteMicros);
  if (result.Requests.empty()) return true;
  if (session.Spy) {
    ShowViewNote("spy: keys are not sent (Ctrl-] detaches)", host::MonotonicMicros() + NoteMicros);
    return true;
  }
  for (const std::string& request : result.Requests) {
    if (!sysop_client::SendSysopLine(session.Fd, request)) {
      session.Ending = "the door closed the connection";
      return false;
    }
  }
  return true;
}

// Reads keys until wget_wch has none left, so it relies on a screen set not to block. False means
// the session is over.
bool TakeKeys(Session& session) {
  wint_t key;
  int kind;
  while ((kind = wget_wch(stdscr, &key)) != ERR) {
    // Curses reports a new window size as a key. It is handled here and does not reach the key
    // state, where it would count as a wrong key after Ctrl-\.
    if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
      ResizeView();
      continue;
    }
    SysopKeyResult result;
    TakeSysopKey(session.Keys, kind == KEY_CODE_YES, key, host::MonotonicMicros(), result);
    if (!Act(session, result)) return false;
  }
  return true;
}

// The earlier of the two times Run must wake for: the held-back Esc and the note's end. A negative
// time means none, so it must not win the comparison.
int64_t NextDeadline(const Session& session) {
  int64_t deadline = host::EscapeDeadline(session.Keys.Terminal);
  const int64_t note = ViewNoteDeadline();
  if (note >= 0 && (deadline < 0 || note < deadline)) deadline = note;
  return deadline;
}

void Run(Session& session) {
  for (;;) {
    // Checked at the top of each round, as a signal interrupts the poll. SIGTERM, number 15 on
    // Linux, gives exit status 143.
    if (StopSignal) {
      session.Ending = std::string("stopped by ") + strsignal(StopSignal);
      session.Code = 128 + StopSignal;
      return;
    }
    const int64_t deadline = NextDeadline(session);
    // Poll counts in milliseconds. The added 1 keeps it from waking just before the deadline: 1500
    // microseconds left give 1 + 1 = 2 ms. A deadline already past gives 1 ms, and no deadline
    // gives -1, which waits without limit.
    const int timeout = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - host::MonotonicMicros()) / 1000 + 1);
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {session.Fd, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
      session.Ending = std::string("poll: ") + std::strerror(errno);
      return;
    }
    const int64_t now = host::MonotonicMicros();
    SysopKeyResult expired;
    // Expired before new keys are read, so an Esc whose time is up goes out alone and does not
    // join a letter that came later.
    ExpireSysopEscape(session.Keys, now, expired);
    if (!Act(session, expired)) return;
    ExpireViewNote(now);
    if (fds[1].revents && !TakeSocket(session)) return;
    // While POLLIN is set there may still be typed keys to read, so a hangup ends the session only
    // once it comes without it.
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
      session.Ending = "the terminal went away";
      return;
    }
    if (!TakeKeys(session)) return;  // also after a resize, which only interrupts the poll
  }
}

int Main(int argc, char** argv) {
  Session session;
  Options options;
  std::vector<std::string> operands;
  std::string error;
  if (!host::ReadOptions(OptionTable(options), argc, argv, operands, error)) return UsageError(error);
  if (options.Config.empty()) options.Config = host::DefaultSettingsPath();
  if (options.Help) return std::fputs(HelpText().c_str(), stdout), 0;
  if (options.Version) return std::printf("quorla-sysop %s\n", QUORLA_VERSION), 0;
  if (options.Json && !options.List) return UsageError("--json goes with --list");
  if (options.List) {
    if (!operands.empty()) return UsageError("unexpected argument '" + operands[0] + "'");
    return ListNodes(options.Config, options.Json) ? 0 : CannotAttach;
  }
  if (operands.size() != 1) return UsageError(operands.empty() ? "give NODE or SOCKET" : "unexpected argument '" + operands[1] + "'");
  session.Spy = options.Spy;
  std::string path;
  if (int node; sysop_client::NamesNode(operands[0]) && !host::ReadNumber("NODE", operands[0], 1, 255, node, error))
    return UsageError(error);
  if (!sysop_client::NodeSocketPath(operands[0], options.Config, path, error)) {
    std::fprintf(stderr, "quorla-sysop: %s\n", error.c_str());
    return CannotAttach;
  }
  session.Fd = sysop_client::ConnectSysopSocket(path, error);
  if (session.Fd < 0) {
    std::fprintf(stderr, "quorla-sysop: cannot connect to %s: %s\n", path.c_str(), error.c_str());
    return CannotAttach;
  }
  struct sigaction stop = {};
  stop.sa_handler = NoteStop;
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &stop, nullptr);
  if (!OpenView(error)) {
    std::fprintf(stderr, "quorla-sysop: %s\n", error.c_str());
    close(session.Fd);
    return CannotAttach;
  }
  SetViewStatus(std::string("quorla-sysop ") + (session.Spy ? "[spy] " : "") + path +
                "   Ctrl-] detach   Ctrl-\\ stand-in keys");
  if (sysop_client::SendSysopLine(session.Fd, "watch")) {
    Run(session);
  } else {
    session.Ending = "the door closed the connection";
  }
  CloseView();
  close(session.Fd);
  std::fprintf(stderr, "quorla-sysop: %s\n", session.Ending.c_str());
  return session.Code;
}

}  // namespace
}  // namespace sysop

int main(int argc, char** argv) { return sysop::Main(argc, argv); }

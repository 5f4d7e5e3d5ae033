// The SSH connection's process: libssh's server side with callbacks, one
// event loop for the login and then the relay.
#include "tools/serve/ssh_connection.h"

#include <libssh/callbacks.h>
#include <libssh/server.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace serve {
namespace {

// Names longer than this are cut (room for 30 characters of UTF-8); the
// server's name rule judges the rest.
constexpr size_t MaxFieldBytes = 120;
constexpr int PollMillis = 200;
// Refused ways to log in (keys tried, "none" where keys are needed) a
// caller has before the connection ends: each signed try costs a check.
constexpr int MaxAuthRefusals = 10;
// The server's login deadline ends a login first (and logs it); this
// process's own alarm, a little later, is the backstop for a handshake that
// never returns.
constexpr unsigned AlarmGraceSeconds = 2;

struct Connection {
  const SshKeys* Keys = nullptr;
  ssh_session Session = nullptr;
  ssh_channel Channel = nullptr;
  int Door = -1;
  std::string User, Terminal, Refusal;
  int AuthRefusals = 0;
  bool Shell = false;     // the channel asked for a shell: the login is done
  bool Relaying = false;  // the note went out
  bool Ended = false;     // either side is gone
  ssh_channel_callbacks_struct ChannelCallbacks{};
};

Connection& Of(void* userdata) { return *static_cast<Connection*>(userdata); }

std::string Field(const char* text) {
  std::string field = text ? text : "";
  if (field.size() > MaxFieldBytes) field.resize(MaxFieldBytes);
  for (char& c : field)
    if (c == '\0') c = '?';
  return field;
}

// Every byte written, waiting while the socketpair is full: the door reads
// at its own pace and the channel's window holds the caller back meanwhile.
bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void RefuseLogin(Connection& c, const std::string& why) {
  if (c.Refusal.empty() && !c.Relaying) c.Refusal = why;
}

int Denied(Connection& c) {
  if (++c.AuthRefusals == MaxAuthRefusals)
    RefuseLogin(c, std::to_string(MaxAuthRefusals) + " ways to log in refused");
  return SSH_AUTH_DENIED;
}

int AuthNone(ssh_session, const char* user, void* userdata) {
  Connection& c = Of(userdata);
  if (!c.Keys->AnyCaller) return Denied(c);
  c.User = Field(user);
  return SSH_AUTH_SUCCESS;
}

int AuthKey(ssh_session, const char* user, struct ssh_key_struct* key, char state, void* userdata) {
  Connection& c = Of(userdata);
  if (!c.Keys->AnyCaller && !KeyAllowed(*c.Keys, key)) return Denied(c);
  if (state == SSH_PUBLICKEY_STATE_VALID) c.User = Field(user);
  return state == SSH_PUBLICKEY_STATE_VALID || state == SSH_PUBLICKEY_STATE_NONE ? SSH_AUTH_SUCCESS : Denied(c);
}

int ChannelData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr, void* userdata) {
  Connection& c = Of(userdata);
  if (isStderr || !c.Relaying) return static_cast<int>(length);  // nothing reaches the door before the note
  if (!WriteAll(c.Door, static_cast<const char*>(data), length)) c.Ended = true;
  return static_cast<int>(length);
}

void ChannelEof(ssh_session, ssh_channel, void* userdata) { Of(userdata).Ended = true; }
void ChannelClose(ssh_session, ssh_channel, void* userdata) { Of(userdata).Ended = true; }

int PtyRequest(ssh_session, ssh_channel, const char* term, int, int, int, int, void* userdata) {
  Of(userdata).Terminal = Field(term);
  return SSH_OK;
}

// The door draws 80 by 25 whatever the caller's window is.
int WindowChange(ssh_session, ssh_channel, int, int, int, int, void*) { return SSH_OK; }

int ShellRequest(ssh_session, ssh_channel, void* userdata) {
  Connection& c = Of(userdata);
  if (c.Shell) return SSH_ERROR;
  c.Shell = true;
  return SSH_OK;
}

int ExecRequest(ssh_session, ssh_channel, const char*, void* userdata) {
  RefuseLogin(Of(userdata), "asked to run a command");
  return SSH_ERROR;
}

int SubsystemRequest(ssh_session, ssh_channel, const char* subsystem, void* userdata) {
  RefuseLogin(Of(userdata), "asked for the subsystem " + Field(subsystem));
  return SSH_ERROR;
}

int EnvRequest(ssh_session, ssh_channel, const char*, const char*, void*) { return SSH_ERROR; }

ssh_channel OpenSession(ssh_session session, void* userdata) {
  Connection& c = Of(userdata);
  if (c.Channel) return nullptr;  // one session per connection
  c.Channel = ssh_channel_new(session);
  c.ChannelCallbacks.userdata = &c;
  c.ChannelCallbacks.channel_data_function = ChannelData;
  c.ChannelCallbacks.channel_eof_function = ChannelEof;
  c.ChannelCallbacks.channel_close_function = ChannelClose;
  c.ChannelCallbacks.channel_pty_request_function = PtyRequest;
  c.ChannelCallbacks.channel_pty_window_change_function = WindowChange;
  c.ChannelCallbacks.channel_shell_request_function = ShellRequest;
  c.ChannelCallbacks.channel_exec_request_function = ExecRequest;
  c.ChannelCallbacks.channel_subsystem_request_function = SubsystemRequest;
  c.ChannelCallbacks.channel_env_request_function = EnvRequest;
  ssh_callbacks_init(&c.ChannelCallbacks);
  ssh_set_channel_callbacks(c.Channel, &c.ChannelCallbacks);
  return c.Channel;
}

// Requests no callback takes: forwarding of either direction, X11 and agent
// channels are refused (and end a login still under way).
int OtherRequest(ssh_session, ssh_message message, void* userdata) {
  const int type = ssh_message_type(message);
  const int subtype = ssh_message_subtype(message);
  if ((type == SSH_REQUEST_CHANNEL_OPEN && subtype != SSH_CHANNEL_SESSION) ||
      (type == SSH_REQUEST_GLOBAL && subtype == SSH_GLOBAL_REQUEST_TCPIP_FORWARD))
    RefuseLogin(Of(userdata), "asked for forwarding");
  return 1;  // not handled: libssh refuses it
}

int DoorReadable(socket_t fd, int, void* userdata) {
  Connection& c = Of(userdata);
  char bytes[4096];
  const ssize_t n = read(fd, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (n <= 0 || ssh_channel_write(c.Channel, bytes, static_cast<uint32_t>(n)) == SSH_ERROR) c.Ended = true;
  return 0;
}

[[noreturn]] void End(Connection& c, const std::string& note) {
  if (!note.empty()) WriteAll(c.Door, note.data(), note.size());
  if (c.Channel && ssh_channel_is_open(c.Channel)) {
    ssh_channel_send_eof(c.Channel);
    ssh_channel_close(c.Channel);
  }
  ssh_disconnect(c.Session);
  _exit(0);
}

}  // namespace

std::string SshCallerNote(std::string_view user, std::string_view terminal) {
  std::string note = "S";
  note += user;
  note += '\0';
  note += terminal;
  note += '\0';
  return note;
}

std::string SshRefusalNote(std::string_view reason) { return "R" + std::string(reason) + "\n"; }

SshNote ReadSshNote(std::string_view bytes) {
  SshNote note;
  auto tooLong = [&] {
    if (bytes.size() < MaxSshNoteBytes) return false;
    note.State = SshNoteState::Refused;
    note.Reason = "an SSH note without an end";
    return true;
  };
  if (bytes.empty()) return note;
  if (bytes[0] == 'R') {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return tooLong(), note;
    note.State = SshNoteState::Refused;
    note.Reason = std::string(bytes.substr(1, end - 1));
    note.Used = end + 1;
    return note;
  }
  if (bytes[0] != 'S') {
    note.State = SshNoteState::Refused;
    note.Reason = "no SSH note";
    return note;
  }
  const size_t userEnd = bytes.find('\0', 1);
  const size_t termEnd = userEnd == std::string_view::npos ? userEnd : bytes.find('\0', userEnd + 1);
  if (termEnd == std::string_view::npos) return tooLong(), note;
  note.State = SshNoteState::Caller;
  note.User = std::string(bytes.substr(1, userEnd - 1));
  note.Terminal = std::string(bytes.substr(userEnd + 1, termEnd - userEnd - 1));
  note.Used = termEnd + 1;
  return note;
}

void RunSshConnection(const SshKeys& keys, int connection, int door, int loginSeconds) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // The log's rotation signals every process named quorla-serve, as this one
  // is: it has no log to reopen, and its caller stays.
  signal(SIGHUP, SIG_IGN);
  signal(SIGUSR1, SIG_IGN);
  alarm(static_cast<unsigned>(loginSeconds) + AlarmGraceSeconds);  // the whole login, handshake and all
  Connection c;
  c.Keys = &keys;
  c.Door = door;
  ssh_init();
  ssh_bind bind = ssh_bind_new();
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, ssh_key_dup(keys.HostKey));
  c.Session = ssh_new();
  if (ssh_bind_accept_fd(bind, c.Session, connection) != SSH_OK) End(c, SshRefusalNote("cannot take the connection"));
  ssh_server_callbacks_struct server{};
  server.userdata = &c;
  server.auth_none_function = AuthNone;
  server.auth_pubkey_function = AuthKey;
  server.channel_open_request_session_function = OpenSession;
  ssh_callbacks_init(&server);
  ssh_set_server_callbacks(c.Session, &server);
  ssh_set_message_callback(c.Session, OtherRequest, &c);
  ssh_set_auth_methods(c.Session, keys.AnyCaller ? SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PUBLICKEY
                                                 : SSH_AUTH_METHOD_PUBLICKEY);
  if (ssh_handle_key_exchange(c.Session) != SSH_OK)
    End(c, SshRefusalNote(std::string("SSH handshake failed: ") + ssh_get_error(c.Session)));
  ssh_event event = ssh_event_new();
  ssh_event_add_session(event, c.Session);
  while (!(c.Shell && c.Channel) && c.Refusal.empty()) {
    if (ssh_event_dopoll(event, PollMillis) == SSH_ERROR || !ssh_is_connected(c.Session))
      End(c, SshRefusalNote("left during the SSH login"));
    // The server sends nothing before the note: its end readable is its
    // close (the login deadline, or the server stopping).
    pollfd server = {door, POLLIN, 0};
    if (poll(&server, 1, 0) > 0) End(c, "");
  }
  if (!c.Refusal.empty()) End(c, SshRefusalNote(c.Refusal));
  alarm(0);
  const std::string note = SshCallerNote(c.User, c.Terminal);
  c.Relaying = WriteAll(door, note.data(), note.size());
  ssh_event_add_fd(event, door, POLLIN, DoorReadable, &c);
  while (!c.Ended && c.Relaying) {
    if (ssh_event_dopoll(event, PollMillis) == SSH_ERROR || !ssh_is_connected(c.Session)) break;
  }
  End(c, "");
}

}  // namespace serve

// The SSH session's login: libssh's server side with callbacks, one event
// loop until the caller has a shell, then the relay.
#include "tools/ssh_front/connection.h"

#include <libssh/callbacks.h>
#include <libssh/server.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/start_up_memory.h"
#include "tools/ssh_front/note.h"
#include "tools/ssh_front/relay.h"

namespace ssh_front {

const char* const KeyExchanges = "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256";
const char* const Ciphers =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes128-gcm@openssh.com,aes256-ctr,aes128-ctr";
const char* const Macs = "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512";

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
  bool Shell = false;  // the channel asked for a shell: the login is done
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

void RefuseLogin(Connection& c, const std::string& why) {
  if (c.Refusal.empty()) c.Refusal = why;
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

// The caller's bytes have no callback: they wait in the channel until the
// relay reads them, and the channel's window is not grown meanwhile.
ssh_channel OpenSession(ssh_session session, void* userdata) {
  Connection& c = Of(userdata);
  if (c.Channel) return nullptr;  // one session per connection
  c.Channel = ssh_channel_new(session);
  c.ChannelCallbacks.userdata = &c;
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

// The reason may quote the client (its method lists): one line, cut to fit
// the note.
[[noreturn]] void Refuse(Connection& c, std::string why) {
  why.resize(std::min(why.size(), MaxSshNoteBytes - 2));
  std::replace(why.begin(), why.end(), '\n', ' ');
  const std::string note = SshRefusalNote(why);
  (void)!write(c.Door, note.data(), note.size());  // the first bytes on an empty socketpair
  ssh_disconnect(c.Session);
  _exit(0);
}

// The host key's own signature methods (no SHA-1 RSA).
const char* HostKeyMethods(const ssh_key key) {
  switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519: return "ssh-ed25519";
    case SSH_KEYTYPE_RSA: return "rsa-sha2-512,rsa-sha2-256";
    default: return ssh_key_type_to_char(ssh_key_type(key));
  }
}

}  // namespace

ssh_bind MakeSshBind(const SshKeys& keys) {
  ssh_init();
  ssh_bind bind = ssh_bind_new();
  const bool no = false;
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);  // these lists, not the system's
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, ssh_key_dup(keys.HostKey));
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, HostKeyMethods(keys.HostKey));
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_KEY_EXCHANGE, KeyExchanges);
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_C_S, Ciphers);
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_S_C, Ciphers);
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HMAC_C_S, Macs);
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HMAC_S_C, Macs);
  return bind;
}

void RunSshConnection(const SshKeys& keys, ssh_bind bind, int connection, int door, int loginSeconds) {
  alarm(static_cast<unsigned>(loginSeconds) + AlarmGraceSeconds);  // the whole login, handshake and all
  Connection c;
  c.Keys = &keys;
  c.Door = door;
  c.Session = ssh_new();
  if (ssh_bind_accept_fd(bind, c.Session, connection) != SSH_OK) Refuse(c, "cannot take the connection");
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
    Refuse(c, std::string("SSH handshake failed: ") + ssh_get_error(c.Session));
  ssh_event event = ssh_event_new();
  ssh_event_add_session(event, c.Session);
  while (!(c.Shell && c.Channel) && c.Refusal.empty()) {
    if (ssh_event_dopoll(event, PollMillis) == SSH_ERROR || !ssh_is_connected(c.Session))
      Refuse(c, "left during the SSH login");
    // The server sends nothing before the note: its end readable is its
    // close (the login deadline, or the server stopping).
    pollfd server = {door, POLLIN, 0};
    if (poll(&server, 1, 0) > 0) _exit(0);
  }
  if (!c.Refusal.empty()) Refuse(c, c.Refusal);
  alarm(0);
  host::GiveBackStartUpMemory();  // the handshake's buffers, freed now, stay out of the parked caller's pages
  RelayCaller(c.Session, c.Channel, event, door, SshCallerNote(c.User, c.Terminal));
}

}  // namespace ssh_front

// One SSH caller's connection, in a process the front forks for it (as sshd
// starts one per connection): the handshake with
// cheap modern methods only, the authentication, one session channel with
// a terminal and a shell, then the relay (relay.h) between that channel
// and a socketpair whose other end the server holds as the caller and
// hands to the door as a plain line. The session first tells the server
// how the login went (note.h), then relays until either side ends.
#pragma once
#include <libssh/server.h>

#include "tools/ssh_front/keys.h"

namespace ssh_front {

// The methods offered: key exchange on elliptic curves only (no
// finite-field Diffie-Hellman, whose large groups cost the server tens of
// milliseconds a handshake), AEAD and CTR ciphers, SHA-2 MACs.
extern const char* const KeyExchanges;
extern const char* const Ciphers;
extern const char* const Macs;

// libssh's set-up and the bind that holds the host key and the methods:
// made once in the front, before it forks a process for each caller.
ssh_bind MakeSshBind(const SshKeys& keys);

// Runs the caller's connection on `connection`, relaying to `door`, within
// `loginSeconds` for everything up to the shell. Never returns.
[[noreturn]] void RunSshConnection(const SshKeys& keys, ssh_bind bind, int connection, int door, int loginSeconds);

}  // namespace ssh_front

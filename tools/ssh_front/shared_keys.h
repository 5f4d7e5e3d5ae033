// The keys as the server hands them to the SSH front: one sealed in-memory
// file made at the server's start, inherited by each front it starts and
// read from its start (never through its shared offset), so that the front
// opens no key file and reads none of the server's settings. Its text:
//   "any" or "keys", LF
//   the host key as an OpenSSH private key
//   one "TYPE BASE64" line per allowed key
#pragma once
#include <string>
#include <string_view>

#include "tools/ssh_front/keys.h"

namespace ssh_front {

std::string SharedKeysText(const SshKeys& keys);
// False with the reason when the text holds no host key, or no allowed key
// where keys are needed.
bool ReadSharedKeysText(std::string_view text, SshKeys& keys, std::string& reason);

// The descriptor of a sealed file holding SharedKeysText (close-on-exec),
// or -1 with the reason.
int ShareKeys(const SshKeys& keys, std::string& reason);
// Reads the keys from such a descriptor.
bool ReadSharedKeys(int fd, SshKeys& keys, std::string& reason);

}  // namespace ssh_front

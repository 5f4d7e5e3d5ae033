// The SSH side's keys: the server's host key (made at the first start when
// its file is missing, readable by this user alone) and the callers' public
// keys an authorized-keys file allows. The server loads them once at start
// and hands them to the SSH front (shared_keys.h).
#pragma once
#include <libssh/libssh.h>

#include <string>
#include <string_view>
#include <vector>

namespace ssh_front {

struct SshKeys {
  ssh_key HostKey = nullptr;
  std::vector<ssh_key> Allowed;  // empty with AnyCaller: no authentication
  bool AnyCaller = true;
};

// Frees the keys and empties the record.
void FreeKeys(SshKeys& keys);

// Loads the host key from `path`, or makes an Ed25519 one there (mode 0600)
// when the file is missing; logs the key's SHA256 fingerprint. The file is
// opened without following a link in its last step, and refused when it is
// not a regular file, not this user's or root's, or readable by others; a
// new key is written to a file of its own made beside it and linked into
// place. False with the reason.
bool LoadHostKey(const std::string& path, SshKeys& keys, std::string& reason);

// Reads "TYPE BASE64 [COMMENT]" lines (comments and blank lines skipped;
// a line that is no key is logged with `origin` and its number, and
// skipped) into keys.Allowed.
void ReadAllowedKeys(std::string_view text, const std::string& origin, SshKeys& keys);

// The allowed keys of an authorized-keys file. Empty path: any caller.
// False with the reason when the file cannot be read or allows no key.
bool LoadAllowedKeys(const std::string& path, SshKeys& keys, std::string& reason);

// Whether the caller's key is one of the allowed ones.
bool KeyAllowed(const SshKeys& keys, const ssh_key key);

}  // namespace ssh_front

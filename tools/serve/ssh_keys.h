// The SSH side's keys: the server's host key (made at the first start when
// its file is missing, readable by this user alone) and the callers' public
// keys an authorized-keys file allows.
#pragma once
#include <libssh/libssh.h>

#include <string>
#include <vector>

namespace serve {

struct SshKeys {
  ssh_key HostKey = nullptr;
  std::vector<ssh_key> Allowed;  // empty with AnyCaller: no authentication
  bool AnyCaller = true;
};

// Loads the host key from `path`, or makes an Ed25519 one there (mode 0600)
// when the file is missing; logs the key's SHA256 fingerprint. A key file
// that is a link, not a regular file or readable by others is refused.
// False with the reason.
bool LoadHostKey(const std::string& path, SshKeys& keys, std::string& reason);

// Reads "TYPE BASE64 [COMMENT]" lines (comments and blank lines skipped;
// a line that is no key is logged and skipped). Empty path: any caller.
// False with the reason when the file cannot be read or allows no key.
bool LoadAllowedKeys(const std::string& path, SshKeys& keys, std::string& reason);

// Whether the caller's key is one of the allowed ones.
bool KeyAllowed(const SshKeys& keys, const ssh_key key);

}  // namespace serve

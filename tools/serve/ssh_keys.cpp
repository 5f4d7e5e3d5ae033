// Host key and authorized keys for SSH callers.
#include "tools/serve/ssh_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "host/log.h"
#include "launch/whole_file.h"

namespace serve {
namespace {

// The limit LoadAllowedKeys hands to ReadWholeFile: 1 << 20 is 1,048,576 bytes.
constexpr size_t MaxAllowedFileBytes = 1 << 20;

// Hashes only the public half, so the log line gives away nothing of the private key. A failure
// yields "?" and does not stop LoadHostKey.
std::string Fingerprint(const ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return "?";
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  std::string fingerprint = text ? text : "?";
  // Both buffers come from libssh and go back through its own calls; the text is already copied.
  ssh_string_free_char(text);
  ssh_clean_pubkey_hash(&hash);
  return fingerprint;
}

// A new key written beside the path and renamed over it, so a half-written
// key is never left; the umask keeps it this user's alone from the start.
bool MakeHostKey(const std::string& path, ssh_key& key, std::string& reason) {
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
    reason = "cannot make an SSH host key";
    return false;
  }
  // In the same directory, so the rename stays within one file system; the process id keeps two
  // servers starting together off each other's file.
  const std::string temporary = path + ".tmp-" + std::to_string(getpid());
  const mode_t old = umask(077);
  const bool written = ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, temporary.c_str()) == SSH_OK;
  // The umask belongs to the whole process, so it is put back before either outcome is looked at.
  umask(old);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    reason = "cannot write the SSH host key " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    // On failure the caller's handle goes back to null; on success the caller keeps the key.
    ssh_key_free(key);
    key = nullptr;
    return false;
  }
  return true;
}

}  // namespace

bool LoadHostKey(const std::string& path, SshKeys& keys, std::string& reason) {
  struct stat info;
  bool made = false;
  // lstat sees a link itself, so even a dangling one is refused below, not taken for a missing
  // file.
  if (lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      reason = "cannot read the SSH host key " + path + ": " + std::strerror(errno);
      return false;
    }
    if (!MakeHostKey(path, keys.HostKey, reason)) return false;
    made = true;
  } else if (!S_ISREG(info.st_mode)) {
    reason = "the SSH host key " + path + " is not a regular file";
    // Any group or other bit refuses the key: 0640 & 077 leaves 040, while 0600 leaves 0.
    return false;
  } else if (info.st_mode & 077) {
    reason = "the SSH host key " + path + " may be read by others: make it mode 0600";
    return false;
  } else if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &keys.HostKey) != SSH_OK) {
    reason = "the SSH host key " + path + " is no private key";
    return false;
  }
  host::LogForNode(0, std::string(made ? "made the SSH host key " : "SSH host key ") + path + ": " +
                          Fingerprint(keys.HostKey));
  return true;
}

bool LoadAllowedKeys(const std::string& path, SshKeys& keys, std::string& reason) {
  // Set before the read, so a file that fails to load leaves AnyCaller false.
  keys.AnyCaller = path.empty();
  if (path.empty()) return true;
  std::string text;
  if (!launch::ReadWholeFile(path, MaxAllowedFileBytes, text, reason)) return false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream words(line);
    std::string type, base64;
    // A line that starts with options has them read as its type, and is skipped as unknown.
    words >> type >> base64;
    if (type.empty() || type[0] == '#') continue;
    ssh_key key = nullptr;
    const enum ssh_keytypes_e kind = ssh_key_type_from_name(type.c_str());
    if (kind == SSH_KEYTYPE_UNKNOWN || ssh_pki_import_pubkey_base64(base64.c_str(), kind, &key) != SSH_OK) {
      host::LogForNode(0, path + ":" + std::to_string(number) + ": not a public key, skipped");
      continue;
    }
    keys.Allowed.push_back(key);
  }
  // A file without one usable key fails the load.
  if (!keys.Allowed.empty()) return true;
  reason = path + " allows no key";
  return false;
}

// An empty list matches nothing, so AuthKey tests AnyCaller first.
bool KeyAllowed(const SshKeys& keys, const ssh_key key) {
  for (const ssh_key allowed : keys.Allowed)
    if (ssh_key_cmp(allowed, key, SSH_KEY_CMP_PUBLIC) == 0) return true;
  return false;
}

}  // namespace serve

// The keys handed from the server to its SSH sessions.
#include "tools/ssh_front/shared_keys.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ssh_front {
namespace {

// Ends the host key's part of the text. Its LF is included, so what follows starts on a fresh
// line.
constexpr std::string_view KeyEnd = "-----END OPENSSH PRIVATE KEY-----\n";
constexpr size_t MaxSharedBytes = 2 << 20;

}  // namespace

std::string SharedKeysText(const SshKeys& keys) {
  std::string text = keys.AnyCaller ? "any\n" : "keys\n";
  char* base64 = nullptr;
  // If the export fails, the text has no end line and ReadSharedKeysText refuses it as not whole.
  if (ssh_pki_export_privkey_base64(keys.HostKey, nullptr, nullptr, nullptr, &base64) == SSH_OK) text += base64;
  ssh_string_free_char(base64);
  for (const ssh_key key : keys.Allowed) {
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) continue;
    text += std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + base64 + "\n";
    ssh_string_free_char(base64);
  }
  return text;
}

// Splits the text at its first LF and at the host key's end line. A false return may leave `keys`
// partly filled, for instance with the host key loaded but no allowed key, so the record still has
// to be freed.
bool ReadSharedKeysText(std::string_view text, SshKeys& keys, std::string& reason) {
  const size_t firstLine = text.find('\n');
  const std::string_view kind = text.substr(0, firstLine);
  const size_t keyEnd = text.find(KeyEnd);
  if ((kind != "any" && kind != "keys") || keyEnd == std::string_view::npos || keyEnd < firstLine) {
    reason = "the keys handed over are not whole";
    return false;
  }
  keys.AnyCaller = kind == "any";
  // With "any" the LF is at 3 and the key starts at 4. The copy gives the import a NUL-terminated
  // string, which a view does not promise.
  const std::string hostKey(text.substr(firstLine + 1, keyEnd + KeyEnd.size() - firstLine - 1));
  if (ssh_pki_import_privkey_base64(hostKey.c_str(), nullptr, nullptr, nullptr, &keys.HostKey) != SSH_OK) {
    reason = "the host key handed over is no private key";
    return false;
  }
  ReadAllowedKeys(text.substr(keyEnd + KeyEnd.size()), "the keys handed over", keys);
  if (keys.AnyCaller || !keys.Allowed.empty()) return true;
  reason = "no allowed key was handed over";
  return false;
}

int ShareKeys(const SshKeys& keys, std::string& reason) {
  const std::string text = SharedKeysText(keys);
  // Without MFD_ALLOW_SEALING the file would be sealed against seals from the start and
  // F_ADD_SEALS would fail.
  const int fd = memfd_create("quorla-ssh-keys", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  bool done = fd >= 0;
  // A write may take only part of the text, so `at` advances by what was taken; an interrupted
  // write is tried again.
  for (size_t at = 0; done && at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    done = n > 0 || (n < 0 && errno == EINTR);
    if (n > 0) at += static_cast<size_t>(n);
  }
  // Sealing must follow the last write, since F_SEAL_WRITE forbids more. F_SEAL_SEAL then fixes
  // the set of seals.
  if (done && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) return fd;
  // The reason is built before close, which could change errno.
  reason = std::string("cannot hand the SSH keys over: ") + std::strerror(errno);
  if (fd >= 0) close(fd);
  return -1;
}

bool ReadSharedKeys(int fd, SshKeys& keys, std::string& reason) {
  struct stat info;
  // The size is checked before the buffer is allocated from it.
  if (fstat(fd, &info) != 0 || info.st_size <= 0 || static_cast<size_t>(info.st_size) > MaxSharedBytes) {
    reason = "no keys were handed over";
    return false;
  }
  std::string text(static_cast<size_t>(info.st_size), '\0');
  for (size_t at = 0; at < text.size();) {
    // pread leaves alone the offset shared by all who inherited the descriptor. A 0 here would
    // mean fewer bytes than fstat gave, and counts as a failure.
    const ssize_t n = pread(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = "the keys handed over cannot be read";
      return false;
    }
    at += static_cast<size_t>(n);
  }
  return ReadSharedKeysText(text, keys, reason);
}

}  // namespace ssh_front

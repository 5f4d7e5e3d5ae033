// Host key and authorized keys for SSH callers.
#include "tools/ssh_front/keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "host/log.h"
#include "launch/whole_file.h"

namespace ssh_front {
namespace {

// Fills an SshKeys with the server's private host key and the public keys that may log in.
// LoadHostKey tries to read the key, makes one only if the file does not exist, and reads again if
// another process made it first; all of this goes through one open directory descriptor, so each
// step acts in the same directory. LoadAllowedKeys settles whether any caller may enter or reads
// the list that KeyAllowed later searches. The libssh keys stay owned by the SshKeys until
// FreeKeys releases them.
constexpr size_t MaxAllowedFileBytes = 1 << 20;
constexpr size_t MaxHostKeyBytes = 64 * 1024;

// Gives "?" when libssh cannot hash or format the key, so logging never fails a load. Both the
// hash and the text are libssh's allocations and are freed once copied.
std::string Fingerprint(const ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return "?";
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  std::string fingerprint = text ? text : "?";
  ssh_string_free_char(text);
  ssh_clean_pubkey_hash(&hash);
  return fingerprint;
}

// The directory part of the path ("." for a bare name) and its last step.
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  const size_t slash = path.rfind('/');
  // "keys/host" gives "keys" and "host"; "/host" needs its own case, as the part before its slash
  // is empty and would not open as the root.
  directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A signal only
// repeats the call; a result of 0 counts as failure, which keeps the loop from spinning.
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

// A new key in a file made for it (O_EXCL, no link followed, mode 0600 from
// the start), then linked to the key's name: a half-written key is never
// seen there, and a key another process put there first is not replaced.
// EEXIST in `error` when that happened.
bool MakeHostKey(int directory, const std::string& name, ssh_key& key, int& error) {
  char* text = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK ||
      ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) != SSH_OK) {
    ssh_key_free(key);
    key = nullptr;
    // No system call failed here, so 0 tells LoadHostKey to leave out the errno text.
    error = 0;
    return false;
  }
  // The process id keeps two processes starting together from using the same temporary name. Being
  // in the same directory also keeps the link on one file system.
  const std::string temporary = "." + name + ".new-" + std::to_string(getpid());
  const int fd = openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // fsync comes before the link, so the key's name is not given to bytes that have yet to reach
  // the disk.
  bool written = fd >= 0 && WriteAll(fd, text, std::strlen(text)) && fsync(fd) == 0;
  error = errno;
  ssh_string_free_char(text);
  if (fd >= 0) close(fd);
  // linkat fails with EEXIST if the name is taken, where a rename would replace the other
  // process's key.
  if (written && linkat(directory, temporary.c_str(), directory, name.c_str(), 0) != 0) {
    error = errno;
    written = false;
  }
  // After success the key lives on under its linked name, so the temporary one goes either way.
  // With no fd the file was not made here and is left alone.
  if (fd >= 0) unlinkat(directory, temporary.c_str(), 0);
  if (written) return true;
  ssh_key_free(key);
  key = nullptr;
  return false;
}

// Reads the key file at `name` under `directory`; ENOENT in `error` when
// there is none.
bool ReadHostKey(int directory, const std::string& path, const std::string& name, ssh_key& key, int& error,
                 std::string& reason) {
  // O_NONBLOCK keeps the open from hanging on a FIFO before the regular-file check can refuse it;
  // O_NOFOLLOW makes a link fail with ELOOP.
  const int fd = openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  error = errno;
  if (fd < 0) {
    reason = "the SSH host key " + path +
             (error == ELOOP ? std::string(" is a link") : std::string(": ") + std::strerror(error));
    return false;
  }
  struct stat info;
  // One byte over the limit, so a file that is too long shows itself: 65537 bytes read is more
  // than 65536.
  std::string text(MaxHostKeyBytes + 1, '\0'), refused;
  ssize_t count = -1;
  // From here on the file exists. Clearing the error keeps LoadHostKey from taking a refused file
  // for a missing one and making a new key.
  error = 0;
  // The checks look at the open descriptor, not the path, so the file judged is the file read.
  // Mode 0640 leaves 040 under the mask and is refused; 0600 and 0400 leave 0.
  if (fstat(fd, &info) != 0) refused = std::string(": ") + std::strerror(errno);
  else if (!S_ISREG(info.st_mode)) refused = " is not a regular file";
  else if (info.st_uid != geteuid() && info.st_uid != 0)
    refused = " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  else if (info.st_mode & 077) refused = " may be read by others: make it mode 0600";
  else if ((count = read(fd, text.data(), text.size())) < 0 || static_cast<size_t>(count) > MaxHostKeyBytes)
    refused = " cannot be read whole";
  close(fd);
  if (!refused.empty()) {
    reason = "the SSH host key " + path + refused;
    return false;
  }
  text.resize(static_cast<size_t>(count));
  if (ssh_pki_import_privkey_base64(text.c_str(), nullptr, nullptr, nullptr, &key) == SSH_OK) return true;
  reason = "the SSH host key " + path + " is no private key";
  return false;
}

}  // namespace

void FreeKeys(SshKeys& keys) {
  ssh_key_free(keys.HostKey);
  for (const ssh_key key : keys.Allowed) ssh_key_free(key);
  // Drops the freed handles, so nothing can reach them through keys afterwards.
  keys = SshKeys{};
}

bool LoadHostKey(const std::string& path, SshKeys& keys, std::string& reason) {
  std::string directoryPath, name;
  SplitPath(path, directoryPath, name);
  const int directory = open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    reason = "cannot open the SSH host key's directory " + directoryPath + ": " + std::strerror(errno);
    return false;
  }
  int error = 0;
  bool made = false;
  bool loaded = ReadHostKey(directory, path, name, keys.HostKey, error, reason);
  if (!loaded && error == ENOENT) {
    made = MakeHostKey(directory, name, keys.HostKey, error);
    // EEXIST means another process linked its key between the read and the link; that key is read
    // and used, so both processes serve the same one.
    loaded = made || (error == EEXIST && ReadHostKey(directory, path, name, keys.HostKey, error, reason));
    // On EEXIST the second read has already set the reason; otherwise the first read's "no such
    // file" text gives way to why making the key failed.
    if (!loaded && error != EEXIST)
      reason = "cannot write the SSH host key " + path + (error ? std::string(": ") + std::strerror(error) : "");
  }
  close(directory);
  if (!loaded) return false;
  // When a key was made, reason still holds the message of the first, failed read.
  reason.clear();
  host::LogForNode(0, std::string(made ? "made the SSH host key " : "SSH host key ") + path + ": " +
                          Fingerprint(keys.HostKey));
  return true;
}

// Takes the first two words of a line as type and key and ignores the rest, such as a comment. A
// line that starts with options has no known type in first place and is skipped with a log entry;
// blank and # lines are skipped silently. Good keys are added to those already in the list.
void ReadAllowedKeys(std::string_view text, const std::string& origin, SshKeys& keys) {
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream words(line);
    std::string type, base64;
    words >> type >> base64;
    if (type.empty() || type[0] == '#') continue;
    ssh_key key = nullptr;
    const enum ssh_keytypes_e kind = ssh_key_type_from_name(type.c_str());
    if (kind == SSH_KEYTYPE_UNKNOWN || ssh_pki_import_pubkey_base64(base64.c_str(), kind, &key) != SSH_OK) {
      host::LogForNode(0, origin + ":" + std::to_string(number) + ": not a public key, skipped");
      continue;
    }
    keys.Allowed.push_back(key);
  }
}

bool LoadAllowedKeys(const std::string& path, SshKeys& keys, std::string& reason) {
  // An empty path means no list: AnyCaller then lets AuthNone and AuthKey accept callers without
  // KeyAllowed.
  keys.AnyCaller = path.empty();
  if (path.empty()) return true;
  std::string text;
  if (!launch::ReadWholeFile(path, MaxAllowedFileBytes, text, reason)) return false;
  ReadAllowedKeys(text, path, keys);
  // A list without one usable key is an error, since with AnyCaller false no caller could log in.
  if (!keys.Allowed.empty()) return true;
  reason = path + " allows no key";
  return false;
}

// Compares public parts only, as a caller's offered key carries no private half.
bool KeyAllowed(const SshKeys& keys, const ssh_key key) {
  for (const ssh_key allowed : keys.Allowed)
    if (ssh_key_cmp(allowed, key, SSH_KEY_CMP_PUBLIC) == 0) return true;
  return false;
}

}  // namespace ssh_front

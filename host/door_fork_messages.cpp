// The waiting door's packets: requests as NUL-ended fields, answers as
// three numbers.
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "host/door_forks.h"

namespace host {
namespace {

// Keeps every accepted number, at most 1048576, well inside an int, so the narrowing cast in
// DecodeDoorForkRequest loses nothing.
constexpr int MaxDescriptorNumber = 1 << 20;

// Takes the next NUL-ended field off `rest`; false when there is none.
bool NextField(std::string_view& rest, std::string_view& field) {
  const size_t end = rest.find('\0');
  if (end == std::string_view::npos) return false;
  field = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

// The whole field must be decimal digits: "12" passes, while "", "1x", "-1" and a value too big
// for size_t are refused. On false, `number` may already have been overwritten.
bool NextNumber(std::string_view& rest, size_t most, size_t& number) {
  std::string_view field;
  if (!NextField(rest, field) || field.empty()) return false;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
  return error == std::errc() && end == field.data() + field.size() && number <= most;
}

}  // namespace

// The three counts come first so the decoder knows where each list ends. Argv {"a"}, no Envp and
// descriptor 5 become the fields 1, 0, 1, 5, a.
std::string EncodeDoorForkRequest(const DoorForkRequest& request) {
  std::string bytes;
  for (const size_t count : {request.Argv.size(), request.Envp.size(), request.Descriptors.size()})
    bytes += std::to_string(count) + '\0';
  for (const int fd : request.Descriptors) bytes += std::to_string(fd) + '\0';
  for (const auto* strings : {&request.Argv, &request.Envp})
    for (const std::string& text : *strings) {
      // An embedded NUL would make one string two fields and shift every later one against the
      // counts.
      if (text.find('\0') != std::string::npos) return "";
      bytes += text + '\0';
    }
  return bytes.size() <= MaxDoorForkRequestBytes ? bytes : "";
}

bool DecodeDoorForkRequest(std::string_view bytes, size_t passed, DoorForkRequest& request) {
  request = DoorForkRequest{};
  size_t argc, envc, fds;
  std::string_view rest = bytes;
  // Each string takes at least its NUL, so no honest count exceeds the packet's size.
  if (!NextNumber(rest, bytes.size(), argc) || !NextNumber(rest, bytes.size(), envc) ||
      !NextNumber(rest, MaxDoorForkDescriptors, fds) || argc == 0 || fds != passed)
    return false;
  for (size_t i = 0; i < fds; ++i) {
    size_t fd;
    if (!NextNumber(rest, MaxDescriptorNumber, fd)) return false;
    request.Descriptors.push_back(static_cast<int>(fd));
  }
  for (auto [strings, count] : {std::pair{&request.Argv, argc}, std::pair{&request.Envp, envc}})
    for (size_t i = 0; i < count; ++i) {
      std::string_view field;
      if (!NextField(rest, field)) return false;
      strings->emplace_back(field);
    }
  // Leftover bytes mean the counts and the strings disagree. A false return can leave `request`
  // partly filled.
  return rest.empty();
}

bool SendDoorForkRequest(int socket, const DoorForkRequest& request, const std::vector<int>& fds) {
  std::string bytes = EncodeDoorForkRequest(request);
  // A valid encoding is never empty, since the counts alone take six bytes. The limit on `fds`
  // also keeps the memcpy below inside `control`.
  if (bytes.empty() || fds.size() != request.Descriptors.size() || fds.size() > MaxDoorForkDescriptors) {
    errno = EMSGSIZE;
    return false;
  }
  iovec data = {bytes.data(), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxDoorForkDescriptors)] = {};
  msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (!fds.empty()) {
    message.msg_control = control;
    // CMSG_SPACE counts the padding after the data, CMSG_LEN below only the header and the data
    // itself.
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
  }
  ssize_t sent;
  // With MSG_NOSIGNAL a closed peer gives EPIPE here instead of a SIGPIPE that could end the
  // process.
  do sent = sendmsg(socket, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

bool ReadDoorForkAnswer(int socket, DoorForkAnswer& answer) {
  int32_t fields[3];
  ssize_t got;
  do got = recv(socket, fields, sizeof fields, 0);
  while (got < 0 && errno == EINTR);
  // recv leaves errno alone at end of file, so a stale EAGAIN could otherwise pass for "no answer
  // yet".
  if (got == 0) errno = 0;
  if (got != static_cast<ssize_t>(sizeof fields)) {
    if (got > 0) errno = EPROTO;
    return false;
  }
  answer = {static_cast<DoorForkAnswerKind>(fields[0]), fields[1], fields[2]};
  return true;
}

}  // namespace host

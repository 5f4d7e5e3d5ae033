// Listing the live nodes.
#include "tools/sysop/node_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "host/number.h"
#include "host/sysop_socket.h"
#include "launch/node_lock.h"
#include "launch/settings_file.h"
#include "tools/sysop_client/sysop_client.h"

namespace sysop {
namespace {

// The node of a socket file's name "node-<n>.sock", or 0.
int NodeOfName(std::string_view name) {
  unsigned long node;
  if (!name.starts_with("node-") || !name.ends_with(".sock")) return 0;
  // The two fixed parts take ten characters, so "node-12.sock" (12 long) leaves the two from
  // offset 5, "12". They share no character that could overlap, so a name passing both tests has
  // at least ten and the subtraction cannot wrap.
  name = name.substr(5, name.size() - 10);
  return host::ParseWholeNumber(name, 1, 255, node) ? static_cast<int>(node) : 0;
}

// No status object is anywhere near this long.
constexpr size_t MaxRecordBytes = 4096;

// The record's text without its newline; empty when it cannot be read or
// is no status object (a control byte in it would reach the terminal).
std::string ReadRecord(const std::string& path) {
  char text[MaxRecordBytes];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  const ssize_t count = fd < 0 ? -1 : read(fd, text, sizeof text);
  if (fd >= 0) close(fd);
  if (count <= 0 || static_cast<size_t>(count) >= sizeof text) return "";
  std::string record(text, static_cast<size_t>(count));
  while (record.ends_with('\n')) record.pop_back();
  const bool plain = std::none_of(record.begin(), record.end(), [](char c) { return c >= 0 && c < 0x20; });
  return plain && record.starts_with('{') && record.ends_with('}') ? record : "";
}

// Whether node `node`'s lock is held by the door that wrote `record`. A lock
// file the lister cannot open (another user's) cannot tell: the record counts.
bool HeldByWriter(const std::string& nodeDir, int node, const std::string& record) {
  switch (launch::ProbeNodeLock(nodeDir, node)) {
    case launch::NodeLockProbe::Free: return false;
    case launch::NodeLockProbe::Unknown: return true;
    case launch::NodeLockProbe::Held: break;
  }
  launch::NodeHolder holder;
  return launch::ReadNodeHolder(launch::NodeLockPath(nodeDir, node), holder) &&
         std::to_string(holder.Pid) == JsonField(record, "pid") &&
         (holder.Host.empty() || holder.Host == JsonField(record, "host"));
}

// Whether a status of the same door (its host and process) is among `statuses`.
bool Known(const std::vector<std::string>& statuses, const std::string& status) {
  return std::any_of(statuses.begin(), statuses.end(), [&](const std::string& other) {
    return JsonField(other, "pid") == JsonField(status, "pid") && JsonField(other, "host") == JsonField(status, "host");
  });
}

// The statuses the local sockets answer with.
void AddSocketStatuses(const std::string& directory, std::vector<std::string>& statuses) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  std::map<int, std::string> sockets;
  while (const dirent* entry = readdir(dir)) {
    if (const int node = NodeOfName(entry->d_name)) sockets[node] = host::SysopSocketPath(directory, node);
  }
  closedir(dir);
  std::string answer, error;
  for (const auto& [node, path] : sockets) {
    if (sysop_client::AskSysopSocket(path, "status", answer, error) && answer.starts_with("status {") &&
        !Known(statuses, answer.substr(7)))
      statuses.push_back(answer.substr(7));
  }
}

// By node, then host.
void SortStatuses(std::vector<std::string>& statuses) {
  auto key = [](const std::string& status) {
    unsigned long node = 0;
    host::ParseWholeNumber(JsonField(status, "node"), 0, 255, node);
    return std::make_pair(node, JsonField(status, "host"));
  };
  std::stable_sort(statuses.begin(), statuses.end(),
                   [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

// Pads but never cuts: a longer text keeps its full length and pushes the rest of its row to the
// right.
std::string Column(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text + " ";
}

// The start, in local time, from its epoch seconds.
std::string SinceText(const std::string& epochText) {
  unsigned long epoch;
  // Text refused by the parser shows as "?". The upper bound also keeps the year to five digits,
  // so the stamp fits its buffer.
  if (!host::ParseWholeNumber(epochText, 0, 1UL << 40, epoch)) return "?";
  const std::time_t when = static_cast<std::time_t>(epoch);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
  return stamp;
}

}  // namespace

std::string JsonField(const std::string& object, const std::string& key) {
  // The quotes and colon are part of the search, so "since" does not stop at "since_epoch". No
  // space is allowed for after the colon.
  const std::string tag = "\"" + key + "\":";
  size_t at = object.find(tag);
  if (at == std::string::npos) return "";
  at += tag.size();
  // A bare value runs to the next comma or closing brace: "minutes_left":-1, gives "-1".
  if (at >= object.size() || object[at] != '"') return object.substr(at, object.find_first_of(",}", at) - at);
  std::string text;
  for (size_t i = at + 1; i < object.size() && object[i] != '"'; ++i) {
    if (object[i] != '\\' || i + 1 >= object.size()) {
      text += object[i];
    } else if (object[++i] == 'u') {
      text += '?';  // a control character: not written to the sysop's terminal
      i += 4;
    } else {
      text += object[i];
    }
  }
  return text;
}

std::string NodeTable(const std::vector<std::string>& statuses) {
  std::string table = Column("NODE", 4) + Column("HOST", 12) + Column("CALLER", 24) + Column("VIA", 8) +
                      Column("SINCE", 16) + Column("LEFT", 5) + "DOING\n";
  for (const std::string& status : statuses) {
    const std::string left = JsonField(status, "minutes_left");
    table += Column(JsonField(status, "node"), 4) + Column(JsonField(status, "host"), 12) +
             Column(JsonField(status, "caller"), 24) + Column(JsonField(status, "via"), 8) +
             Column(SinceText(JsonField(status, "since_epoch")), 16) +
             Column(left == "-1" ? "-" : left, 5) + JsonField(status, "doing") + "\n";
  }
  return table;
}

std::vector<std::string> LiveNodeRecords(const std::string& nodeDir) {
  std::vector<std::string> records;
  DIR* dir = opendir(nodeDir.c_str());
  if (!dir) return records;
  std::vector<int> nodes;
  while (const dirent* entry = readdir(dir)) {
    unsigned long node;
    if (host::ParseWholeNumber(entry->d_name, 1, 255, node)) nodes.push_back(static_cast<int>(node));
  }
  closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  for (const int node : nodes) {
    const std::string record = ReadRecord(nodeDir + "/" + std::to_string(node) + "/" + launch::NodeStatusName);
    if (!record.empty() && HeldByWriter(nodeDir, node, record)) records.push_back(record);
  }
  return records;
}

bool ListNodes(const std::string& config, bool json) {
  std::vector<std::string> errors;
  const launch::SysopSettings settings = launch::ReadSettingsFile(config, errors);
  if (!errors.empty()) {
    std::fprintf(stderr, "quorla-sysop: %s\n", errors[0].c_str());
    return false;
  }
  const std::string& sockets = settings.SysopSocketDirectory;
  if (!sockets.empty()) {
    if (DIR* dir = opendir(sockets.c_str())) {
      closedir(dir);
    } else if (errno != ENOENT) {
      std::fprintf(stderr, "quorla-sysop: %s: %s\n", sockets.c_str(), std::strerror(errno));
      return false;
    }
  }
  // This host's doors answer on their sockets with their status of now; the
  // records (of every host) are up to a second old.
  std::vector<std::string> statuses;
  if (!sockets.empty()) AddSocketStatuses(sockets, statuses);
  for (std::string& record : LiveNodeRecords(settings.NodeDirectory))
    if (!Known(statuses, record)) statuses.push_back(std::move(record));
  SortStatuses(statuses);
  if (!json) return std::fputs(NodeTable(statuses).c_str(), stdout), true;
  std::string array = "[";
  for (const std::string& status : statuses) array += (array.size() > 1 ? "," : "") + status;
  std::printf("%s]\n", array.c_str());
  return true;
}

}  // namespace sysop

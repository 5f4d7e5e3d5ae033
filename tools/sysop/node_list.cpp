// Listing the live nodes.
#include "tools/sysop/node_list.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "host/number.h"
#include "host/sysop_socket.h"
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
  // The widths here must match those of the rows below.
  std::string table = Column("NODE", 4) + Column("CALLER", 24) + Column("VIA", 8) + Column("SINCE", 16) +
                      Column("LEFT", 5) + "DOING\n";
  for (const std::string& status : statuses) {
    const std::string left = JsonField(status, "minutes_left");
    table += Column(JsonField(status, "node"), 4) + Column(JsonField(status, "caller"), 24) +
             Column(JsonField(status, "via"), 8) + Column(SinceText(JsonField(status, "since_epoch")), 16) +
             Column(left == "-1" ? "-" : left, 5) + JsonField(status, "doing") + "\n";
  }
  return table;
}

bool ListNodes(const std::string& config, bool json) {
  std::string directory, error;
  if (!sysop_client::SocketDirectory(config, directory, error)) {
    std::fprintf(stderr, "quorla-sysop: %s\n", error.c_str());
    return false;
  }
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    std::fprintf(stderr, "quorla-sysop: %s: %s\n", directory.c_str(), std::strerror(errno));
    return false;
  }
  // Keyed by number, so nodes are listed in ascending order (2 before 10) whatever order the
  // directory gives.
  std::map<int, std::string> sockets;
  while (const dirent* entry = readdir(dir)) {
    if (const int node = NodeOfName(entry->d_name)) sockets[node] = host::SysopSocketPath(directory, node);
  }
  closedir(dir);
  std::vector<std::string> statuses;
  for (const auto& [node, path] : sockets) {
    std::string answer;
    // A node that fails to answer is skipped without a message. Nodes are asked one after another,
    // so a silent one delays the list by its whole wait. Cutting seven characters drops "status "
    // and keeps the brace.
    if (sysop_client::AskSysopSocket(path, "status", answer, error) && answer.starts_with("status {"))
      statuses.push_back(answer.substr(7));
  }
  if (!json) return std::fputs(NodeTable(statuses).c_str(), stdout), true;
  std::string array = "[";
  // The array already holds its bracket, so a size above 1 means an object precedes this one. With
  // no nodes the output is "[]".
  for (const std::string& status : statuses) array += (array.size() > 1 ? "," : "") + status;
  std::printf("%s]\n", array.c_str());
  return true;
}

}  // namespace sysop

// Reading HEADERS.DAT and the texts of a message area, and kept unfiled orders.
#include "tools/orders/area.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "app/message_writer.h"
#include "pc/dos_path.h"

namespace orders {

namespace {

constexpr size_t RecordSize = sizeof(MessageHeader);
constexpr std::string_view HeadersName = "HEADERS.DAT";
constexpr std::string_view UnfiledPrefix = "unfiled-";

std::string Join(const std::string& dir, std::string_view name) {
  return (std::filesystem::path(dir) / name).string();
}

std::string Reason() { return std::strerror(errno); }

// Reads up to `limit` bytes of an open file from where it stands; `cut` tells
// whether more was there. False on an error.
bool ReadAll(int fd, size_t limit, std::string& data, bool& cut) {
  data.clear();
  cut = false;
  char buffer[65536];
  while (data.size() < limit) {
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - data.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buffer, static_cast<size_t>(n));
  }
  char more;
  ssize_t n;
  do n = ::read(fd, &more, 1);
  while (n < 0 && errno == EINTR);
  cut = n > 0;
  return true;
}

enum class Opened { Yes, Missing, Failed };

Opened OpenReadOnly(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
      ::close(fd);
      fd = -1;
      errno = EISDIR;
      return Opened::Failed;
    }
    return Opened::Yes;
  }
  return errno == ENOENT ? Opened::Missing : Opened::Failed;
}

// Reads a text file into the order's lines; a warning when it cannot be read.
void ReadText(const std::string& path, const std::string& shownName, Order& order) {
  std::vector<std::string>& warnings = order.Warnings;
  int fd;
  Opened opened = OpenReadOnly(path, fd);
  if (opened == Opened::Missing) return;
  std::string data;
  bool cut = false;
  if (opened == Opened::Failed || !ReadAll(fd, TextLimit, data, cut)) {
    warnings.push_back(shownName + ": cannot be read: " + Reason());
    if (fd >= 0) ::close(fd);
    return;
  }
  struct stat st;
  if (fstat(fd, &st) == 0) order.TextModified = st.st_mtime;
  ::close(fd);
  if (cut) warnings.push_back(shownName + ": longer than " + std::to_string(TextLimit) + " bytes; the rest is left out");
  order.HasText = true;
  order.Lines = SplitTextLines(data);
}

// The number of a text file's name (eight or more digits and ".msg" in any
// case), or 0.
int32_t TextNumber(std::string_view name) {
  if (name.size() < 12) return 0;
  std::string_view ending = name.substr(name.size() - 4);
  if (ending[0] != '.' || (ending[1] | 0x20) != 'm' || (ending[2] | 0x20) != 's' || (ending[3] | 0x20) != 'g')
    return 0;
  int64_t number = 0;
  for (char c : name.substr(0, name.size() - 4)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
    if (number > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(number);
}

// The directory's entry names, sorted; false when it cannot be read.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

std::string TextPath(const std::string& dir, int32_t number, std::string& name) {
  name = MessageFileName(number);
  std::string found = pc::FindHostEntry(dir, name);
  if (!found.empty()) name = found;
  return Join(dir, name);
}

// Holds a shared lock on HEADERS.DAT until the reading is done.
struct HeadersFile {
  int Fd = -1;
  ~HeadersFile() {
    if (Fd >= 0) ::close(Fd);  // releases the lock
  }
};

bool LockShared(int fd) {
  int result;
  do result = ::flock(fd, LOCK_SH);
  while (result < 0 && errno == EINTR);
  return result == 0;
}

// The records of `data`, which starts at record `first` (counting from 0).
void ReadRecords(const std::string& data, size_t first, const std::string& dir, const AreaQuery& query,
                 AreaReading& out, std::set<int32_t>& numbers) {
  size_t count = data.size() / RecordSize;
  size_t piece = data.size() % RecordSize;
  out.WholeRecords = static_cast<int32_t>(first + count);
  for (size_t i = 0; i < count + (piece ? 1 : 0); ++i) {
    size_t k = first + i;
    std::string record = "HEADERS.DAT record " + std::to_string(k + 1);
    Order order;
    bool whole = ParseHeaderRecord(std::string_view(data).substr(i * RecordSize, RecordSize), order);
    if (!whole) {
      if (!query.TornRecord) break;
      order.Number = static_cast<int32_t>(k + 1);
      order.Warnings.push_back(record + " is torn: only " + std::to_string(piece) + " of its 150 bytes are there");
    } else if (order.Number <= 0) {
      order.Warnings.push_back(record + " has no message number (" + std::to_string(order.Number) +
                               "); read as " + std::to_string(k + 1));
      order.Number = static_cast<int32_t>(k + 1);
    }
    numbers.insert(order.Number);
    if (k < static_cast<size_t>(query.FromRecord)) continue;
    std::string name;
    std::string path = TextPath(dir, order.Number, name);
    order.File = name;
    ReadText(path, name, order);
    out.Orders.push_back(std::move(order));
  }
}

// Reads HEADERS.DAT from record `first` on, or from its end when it is
// shorter; answers where the bytes read start.
bool ReadHeaders(int fd, size_t first, std::string& data, size_t& start) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  start = std::min(first, static_cast<size_t>(st.st_size) / RecordSize);
  bool cut;
  return ::lseek(fd, static_cast<off_t>(start * RecordSize), SEEK_SET) >= 0 && ReadAll(fd, SIZE_MAX, data, cut);
}

// Texts whose number no header has.
void ReadLoneTexts(const std::string& dir, const std::vector<std::string>& names, const AreaQuery& query,
                   const std::set<int32_t>& numbers, AreaReading& out) {
  std::set<int32_t> seen;
  for (const std::string& name : names) {
    int32_t number = TextNumber(name);
    if (number <= 0 || numbers.count(number) || !seen.insert(number).second) continue;
    if (!query.LaterTexts && number > out.WholeRecords) continue;
    Order order;
    order.Number = number;
    order.File = name;
    ReadText(Join(dir, name), name, order);
    if (!order.HasText) continue;
    out.Orders.push_back(std::move(order));
  }
}

}  // namespace

bool ReadArea(const std::string& dir, const AreaQuery& query, AreaReading& out) {
  out = AreaReading();
  std::string headersName = pc::FindHostEntry(dir, HeadersName);
  std::string data;
  size_t start = 0;
  HeadersFile headers;
  if (!headersName.empty()) {
    std::string path = Join(dir, headersName);
    Opened opened = OpenReadOnly(path, headers.Fd);
    // Without the texts no earlier record matters: only the new ones are read.
    size_t first = query.Texts ? 0 : static_cast<size_t>(query.FromRecord);
    if (opened == Opened::Failed ||
        (opened == Opened::Yes && (!LockShared(headers.Fd) || !ReadHeaders(headers.Fd, first, data, start)))) {
      out.Error = "cannot read " + path + ": " + Reason();
      return false;
    }
  }
  // Listed under the lock, so the texts match the headers read.
  std::vector<std::string> names;
  if (!ListDirectory(dir, names)) {
    out.Error = "cannot read the message area " + dir + ": " + Reason();
    return false;
  }
  std::set<int32_t> numbers;
  ReadRecords(data, start, dir, query, out, numbers);
  if (!query.Texts) return true;  // the records alone, in file order
  ReadLoneTexts(dir, names, query, numbers, out);
  std::stable_sort(out.Orders.begin(), out.Orders.end(),
                   [](const Order& a, const Order& b) { return a.Number < b.Number; });
  return true;
}

size_t ReadyOrders(const std::vector<Order>& orders) {
  size_t ready = 0;
  for (size_t i = 0; i < orders.size(); ++i)
    if (orders[i].HasText) ready = i + 1;
  return ready;
}

std::vector<std::string> OrderWarnings(const Order& order) {
  std::vector<std::string> lines = order.Warnings;
  std::string name = order.File.empty() ? MessageFileName(order.Number) : order.File;
  if (!order.HasHeader) lines.push_back("order " + std::to_string(order.Number) + ": " + name + " has no header");
  if (!order.HasText) lines.push_back("order " + std::to_string(order.Number) + ": " + name + " has no text");
  return lines;
}

bool ReadUnfiled(const std::string& dir, AreaReading& out) {
  out = AreaReading();
  std::vector<std::string> names;
  if (!ListDirectory(dir, names)) {
    out.Error = "cannot read the unfiled orders in " + dir + ": " + Reason();
    return false;
  }
  // Each kept order's name, with whether its header and its text are there.
  std::map<std::string, std::pair<bool, bool>> kept;
  for (const std::string& name : names) {
    if (name.compare(0, UnfiledPrefix.size(), UnfiledPrefix) != 0 || name.size() < UnfiledPrefix.size() + 4) continue;
    std::string stem = name.substr(0, name.size() - 4);
    std::string_view ending = std::string_view(name).substr(name.size() - 4);
    if (ending == ".hdr") kept[stem].first = true;
    if (ending == ".msg") kept[stem].second = true;
  }
  for (const auto& [stem, parts] : kept) {
    Order order;
    order.File = stem;
    if (parts.first) {
      int fd;
      std::string data;
      bool cut = false;
      std::string path = Join(dir, stem + ".hdr");
      if (OpenReadOnly(path, fd) != Opened::Yes || !ReadAll(fd, RecordSize, data, cut)) {
        order.Warnings.push_back(stem + ".hdr: cannot be read: " + Reason());
      } else if (!ParseHeaderRecord(data, order)) {
        order.Warnings.push_back(stem + ".hdr is torn: only " + std::to_string(data.size()) + " of its 150 bytes are there");
      } else if (cut) {
        order.Warnings.push_back(stem + ".hdr holds more than one record; the first is read");
      }
      if (fd >= 0) ::close(fd);
    }
    if (parts.second) ReadText(Join(dir, stem + ".msg"), stem + ".msg", order);
    order.Number = static_cast<int32_t>(out.Orders.size() + 1);
    out.Orders.push_back(std::move(order));
  }
  return true;
}

}  // namespace orders

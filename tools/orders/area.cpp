// Reading HEADERS.DAT and the texts of a message area, and kept unfiled orders.
#include "tools/orders/area.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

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

// Regular files of the area only: a link (which may name a file the reader
// may read but the area should not hold) or a special file is refused.
Opened OpenReadOnly(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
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
  if (opened == Opened::Failed && errno == ELOOP) {
    warnings.push_back(shownName + ": a link, not a file of the area; left out");
    return;
  }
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

// The area's texts by number, from one listing: the name a header's number
// maps to (its eight-digit name in any case) and the first name in sorted
// order, which a text without a header is read under.
struct TextEntry {
  std::string Exact;
  std::string First;
  bool Named = false;  // some header has this number
};
using Texts = std::map<int32_t, TextEntry>;

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Texts TextsOf(const std::vector<std::string>& names) {
  Texts texts;
  for (const std::string& name : names) {
    const int32_t number = TextNumber(name);
    if (number <= 0) continue;
    TextEntry& entry = texts[number];
    if (entry.First.empty()) entry.First = name;
    const std::string wanted = MessageFileName(number);
    if (name == wanted || (entry.Exact.empty() && SameNameAnyCase(name, wanted))) entry.Exact = name;
  }
  return texts;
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

// Records read at most at once: what a reading holds of HEADERS.DAT.
constexpr size_t ChunkRecords = 1024;

// Calls `each` with every record from `first` (counting from 0) on, in file
// order, and its number (a record without one is read as its place); a torn
// last record comes with `whole` false. False on a read error.
template <typename Each>
bool ForEachRecord(int fd, size_t first, size_t records, size_t piece, Each each) {
  std::string data;
  for (size_t at = first; at <= records;) {
    const size_t whole = std::min(ChunkRecords, records - at);
    const bool last = at + whole == records;
    const size_t want = whole * RecordSize + (last ? piece : 0);
    if (want == 0) return true;
    bool cut;
    if (::lseek(fd, static_cast<off_t>(at * RecordSize), SEEK_SET) < 0 || !ReadAll(fd, want, data, cut)) return false;
    for (size_t i = 0; i * RecordSize < data.size(); ++i)
      each(at + i, std::string_view(data).substr(i * RecordSize, RecordSize));
    if (last) return true;
    at += whole;
  }
  return true;
}

// The order of record k (counting from 0) with its warnings; `whole` false
// for a torn piece.
Order RecordOrder(size_t k, std::string_view bytes, size_t piece) {
  Order order;
  const std::string record = "HEADERS.DAT record " + std::to_string(k + 1);
  if (!ParseHeaderRecord(bytes, order)) {
    order.Number = static_cast<int32_t>(k + 1);
    order.Warnings.push_back(record + " is torn: only " + std::to_string(piece) + " of its 150 bytes are there");
  } else if (order.Number <= 0) {
    order.Warnings.push_back(record + " has no message number (" + std::to_string(order.Number) + "); read as " +
                             std::to_string(k + 1));
    order.Number = static_cast<int32_t>(k + 1);
  }
  return order;
}

// A header's text, under the name the listing has for its number; one the
// listing does not have is not looked for.
void ReadRecordText(const std::string& dir, const Texts& texts, Order& order) {
  auto text = texts.find(order.Number);
  const bool listed = text != texts.end() && !text->second.Exact.empty();
  order.File = listed ? text->second.Exact : MessageFileName(order.Number);
  if (listed) ReadText(Join(dir, order.File), order.File, order);
}

// The order of a text no header names, or false when it has no text to show
// (its warnings then go to `warn`).
bool LoneTextOrder(const std::string& dir, int32_t number, const TextEntry& entry, Order& order,
                   const std::function<void(const std::string&)>& warn) {
  order = Order();
  order.Number = number;
  order.File = entry.First;
  ReadText(Join(dir, entry.First), entry.First, order);
  if (order.HasText) return true;
  for (const std::string& warning : order.Warnings) warn(warning);
  return false;
}

}  // namespace

bool ForEachOrder(const std::string& dir, const AreaQuery& query, const std::function<void(const Order&)>& each,
                  const std::function<void(const std::string&)>& warn, AreaReading& out) {
  out = AreaReading();
  std::string headersName = pc::FindHostEntry(dir, HeadersName);
  HeadersFile headers;
  size_t records = 0, piece = 0;
  if (!headersName.empty()) {
    std::string path = Join(dir, headersName);
    Opened opened = OpenReadOnly(path, headers.Fd);
    struct stat st;
    if (opened == Opened::Failed ||
        (opened == Opened::Yes && (!LockShared(headers.Fd) || fstat(headers.Fd, &st) != 0))) {
      out.Error = "cannot read " + path + ": " + (opened == Opened::Failed && errno == ELOOP ? "a link, not a file of the area" : Reason());
      return false;
    }
    if (opened == Opened::Yes) {
      records = static_cast<size_t>(st.st_size) / RecordSize;
      piece = static_cast<size_t>(st.st_size) % RecordSize;
    } else {
      headers.Fd = -1;
    }
  }
  out.WholeRecords = static_cast<int32_t>(records);
  if (!query.TornRecord) piece = 0;
  const std::string headersPath = Join(dir, headersName);
  auto readError = [&] {
    out.Error = "cannot read " + headersPath + ": " + Reason();
    return false;
  };
  // Listed under the lock, so the texts match the headers read.
  std::vector<std::string> names;
  if (!ListDirectory(dir, names)) {
    out.Error = "cannot read the message area " + dir + ": " + Reason();
    return false;
  }
  Texts texts = TextsOf(names);
  names.clear();
  // Record `records` is the torn piece, when there is one.
  const size_t first = static_cast<size_t>(std::max(query.FromRecord, 0));
  // Without the texts, only the new records, in file order.
  if (!query.Texts) {
    return headers.Fd < 0 || ForEachRecord(headers.Fd, first, records, piece, [&](size_t k, std::string_view bytes) {
             Order order = RecordOrder(k, bytes, piece);
             ReadRecordText(dir, texts, order);
             each(order);
           }) || readError();
  }
  // First the numbers the headers name, then every record with the texts no
  // header names in between, in number order.
  if (headers.Fd >= 0 && !ForEachRecord(headers.Fd, 0, records, piece, [&](size_t k, std::string_view bytes) {
        auto text = texts.find(RecordOrder(k, bytes, piece).Number);
        if (text != texts.end()) text->second.Named = true;
      }))
    return readError();
  auto lone = texts.begin();
  auto showLoneTextsBefore = [&](int64_t number) {
    for (; lone != texts.end() && lone->first < number; ++lone) {
      if (lone->second.Named || (!query.LaterTexts && lone->first > out.WholeRecords)) continue;
      Order order;
      if (LoneTextOrder(dir, lone->first, lone->second, order, warn)) each(order);
    }
  };
  if (headers.Fd >= 0 && !ForEachRecord(headers.Fd, first, records, piece, [&](size_t k, std::string_view bytes) {
        Order order = RecordOrder(k, bytes, piece);
        showLoneTextsBefore(order.Number);
        ReadRecordText(dir, texts, order);
        each(order);
      }))
    return readError();
  showLoneTextsBefore(INT64_MAX);
  return true;
}

bool ReadArea(const std::string& dir, const AreaQuery& query, AreaReading& out) {
  std::vector<Order> orders;
  std::vector<std::string> warnings;
  const bool read = ForEachOrder(
      dir, query, [&](const Order& order) { orders.push_back(order); },
      [&](const std::string& warning) { warnings.push_back(warning); }, out);
  out.Orders = std::move(orders);
  out.Warnings = std::move(warnings);
  return read;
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

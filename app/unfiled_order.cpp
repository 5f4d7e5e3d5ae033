// Keeping an order that could not be filed: a header and text pair in the
// unfiled directory, and the log line naming it.
#include "app/unfiled_order.h"

#include <cstdio>

#include "pc/dos_clock.h"
#include "pc/dos_env.h"
#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/log.h"
#include "session/door_state.h"

namespace {

constexpr int MaxSuffix = 9999;

std::string UnfiledDirectory() {
  std::string dir = pc::GetEnv("QUORLA_UNFILED_DIR");
  if (dir.empty()) dir = "UNFILED";
  if (pc::DirectoryWritable(dir) == pc::PathNotFound) pc::MakeDirectory(dir);
  return dir;
}

// The pair's name without its extension for suffix k.
std::string Stem(const std::string& dir, int k) {
  const pc::DateTime now = pc::GetDateTime();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "unfiled-%04d%02d%02d-%02d%02d%02d-n%d-", now.Year, now.Month, now.Day,
                now.Hour, now.Minute, now.Second, NodeNumber);
  return dir + "\\" + stamp + std::to_string(k);
}

std::string Reason(int error) { return "DOS error " + std::to_string(error); }

}  // namespace

bool KeepUnfiled(const MessageHeader& header, const std::string& text, int error) {
  const std::string dir = UnfiledDirectory();
  const std::string_view record{reinterpret_cast<const char*>(&header), sizeof header};
  // Each file is new, made beside whatever has a name already: a name taken
  // (by another node, or a planted link) moves on to the next suffix.
  std::string stem;
  int kept = pc::FileAlreadyExists;
  for (int k = 1; k <= MaxSuffix && kept == pc::FileAlreadyExists; ++k) {
    stem = Stem(dir, k);
    if (pc::FileExists(stem + ".hdr") || pc::FileExists(stem + ".msg")) continue;
    kept = pc::WriteNewFile(stem + ".msg", text);
    if (kept != pc::DosOk) continue;
    kept = pc::WriteNewFile(stem + ".hdr", record);
    if (kept != pc::DosOk) pc::EraseFile(stem + ".msg");
  }
  if (kept == pc::DosOk) {
    pc::Log("order kept unfiled: " + stem + ".hdr (" + Reason(error) + ")");
    return true;
  }
  pc::Log("order lost: it could not be filed (" + Reason(error) + ") nor kept in " + stem + " (" + Reason(kept) +
          ")");
  return false;
}

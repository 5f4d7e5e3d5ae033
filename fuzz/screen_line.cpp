// Fuzzes the screen line reader both ways: the input read as a screen line,
// and the input as a screen's text memory and cursor written as one and read
// back.
#include <cstring>

#include "fuzz/fuzz_door.h"
#include "host/screen_line.h"

namespace {

bool SameImage(const host::ScreenImage& a, const host::ScreenImage& b) {
  return std::memcmp(a.Memory, b.Memory, sizeof a.Memory) == 0 && a.CursorRow == b.CursorRow &&
         a.CursorColumn == b.CursorColumn;
}

host::ScreenImage Reread(const host::ScreenImage& image) {
  host::ScreenImage again;
  fuzz::Require(host::ParseScreenLine(host::ScreenLine(image.Memory, image.CursorRow, image.CursorColumn), again));
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::ScreenImage read;
  if (host::ParseScreenLine(fuzz::Text(data, size), read)) {
    fuzz::Require(read.CursorRow >= 0 && read.CursorRow < pc::ScreenRows);
    fuzz::Require(read.CursorColumn >= 0 && read.CursorColumn < pc::ScreenColumns);
    fuzz::Require(SameImage(Reread(read), read));
  }
  if (size < 2) return 0;
  host::ScreenImage image;
  image.CursorRow = data[0] % pc::ScreenRows;
  image.CursorColumn = data[1] % pc::ScreenColumns;
  for (size_t i = 0; i < sizeof image.Memory && i + 2 < size; ++i) image.Memory[i] = data[i + 2];
  fuzz::Require(SameImage(Reread(image), image));
  return 0;
}

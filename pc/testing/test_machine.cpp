// The test machine: a fake clock that jumps instead of waiting, a key queue,
// and readers of the displayed screen.
#include "pc/testing/test_machine.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "pc/bios.h"
#include "pc/program.h"
#include "pc/video.h"

namespace pc::testing {

namespace {
int64_t fakeNow;
int fakeWaits;
std::deque<uint16_t> keyQueue;
std::vector<bool> runsWithoutRestTold;

int64_t FakeNow() { return fakeNow; }

// Answers what is ready now; with nothing ready the wait "lasts" its whole
// timeout. A wait that could only end by a descriptor never does here.
int FakeWait(pollfd* fds, int count, int64_t timeoutMicros) {
  ++fakeWaits;
  int ready = poll(fds, count, 0);
  if (ready != 0) return ready;
  if (timeoutMicros < 0) {
    std::fprintf(stderr, "test machine: the machine waits with no deadline and nothing ready; it would hang\n");
    std::abort();
  }
  fakeNow += timeoutMicros;
  return 0;
}

void FakeRunsWithoutRest(bool running) { runsWithoutRestTold.push_back(running); }

bool TakeQueuedKey(uint16_t& keystroke) {
  if (keyQueue.empty()) return false;
  keystroke = keyQueue.front();
  keyQueue.pop_front();
  return true;
}

// Scan codes of the keys of a US keyboard, by the character they type
// (shifted characters share their key's code).
uint8_t ScanCode(uint8_t ch) {
  static constexpr std::string_view rows[] = {
      "1234567890-=",  "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./",
      "!@#$%^&*()_+",  "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?",
  };
  static constexpr uint8_t firstCode[] = {0x02, 0x10, 0x1E, 0x2B};
  for (int r = 0; r < 8; ++r)
    if (size_t i = rows[r].find(static_cast<char>(ch)); i != std::string_view::npos)
      return static_cast<uint8_t>(firstCode[r % 4] + i);
  switch (ch) {
    case ' ': return 0x39;
    case '\r': case '\n': return 0x1C;
    case '\b': return 0x0E;
    case '\t': return 0x0F;
    case 0x1B: return 0x01;
    case 0x00: return 0x03;  // Ctrl-@ (Ctrl-2)
    default: break;
  }
  if (ch < 0x20) return ScanCode(ch + 'a' - 1);  // Ctrl-letter
  return 0;  // typed on the keypad with Alt
}
}  // namespace

void BootTestMachine(MachineConfig config) {
  fakeNow = 0;
  fakeWaits = 0;
  keyQueue.clear();
  runsWithoutRestTold.clear();
  config.Clock = {FakeNow, FakeWait, FakeRunsWithoutRest};
  if (config.StartSecondsOfDay < 0) config.StartSecondsOfDay = 12 * 3600;
  Boot(config);
  HostKeyQueueTake = TakeQueuedKey;
}

void AdvanceHostMicros(int64_t micros) { fakeNow += micros; }
int64_t FakeNowMicros() { return fakeNow; }
int FakeWaits() { return fakeWaits; }
const std::vector<bool>& RunsWithoutRestTold() { return runsWithoutRestTold; }

void QueueKey(uint16_t keystroke) { keyQueue.push_back(keystroke); }

void QueueText(std::string_view text) {
  for (char c : text) {
    uint8_t ch = static_cast<uint8_t>(c);
    QueueKey(static_cast<uint16_t>(ScanCode(ch) << 8 | ch));
  }
}

int QueuedKeyCount() { return static_cast<int>(keyQueue.size()); }

uint16_t ExtendedKey(uint8_t scanCode) { return static_cast<uint16_t>(scanCode << 8); }

std::string ScreenRow(int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column) text += static_cast<char>(ScreenChar(row, column));
  return text;
}

static uint16_t Cell(int row, int column) {
  return LoadVideoWord(DisplayedSegment(), static_cast<uint16_t>(((row - 1) * ScreenColumns + column - 1) * 2));
}

uint8_t ScreenChar(int row, int column) { return Cell(row, column) & 0xFF; }
uint8_t ScreenAttr(int row, int column) { return Cell(row, column) >> 8; }

int RunToEnd(void (*body)()) { return RunProgram(body); }

}  // namespace pc::testing

// A machine for unit tests: a fake host clock that jumps forward instead of
// waiting, a key queue the test fills, and readers of the displayed screen.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc::testing {

// Boots the machine with the fake clock (at host time 0) and the test key
// queue; `config.Clock` is replaced. The emulated day starts at
// config.StartSecondsOfDay (default here: 12:00:00, well away from midnight).
void BootTestMachine(MachineConfig config = {});

// Moves the fake host clock forward. The fake clock also moves by itself when
// the machine idles or delays; a wait without any deadline aborts the test
// instead of hanging.
void AdvanceHostMicros(int64_t micros);
int64_t FakeNowMicros();
// The waits (polls) the machine asked of the fake clock since boot.
int FakeWaits();
// What the machine told the fake clock's RunsWithoutRest since boot, in order.
const std::vector<bool>& RunsWithoutRestTold();

// Keystrokes (scan code high, character low) typed at the local keyboard;
// they enter the BIOS buffer as the program takes keys.
void QueueKey(uint16_t keystroke);
void QueueText(std::string_view text);  // plain keys, CR for '\r'
int QueuedKeyCount();

// Keystrokes of the sysop keys the door knows.
uint16_t ExtendedKey(uint8_t scanCode);  // character 0

// The displayed screen: row and column 1-based.
std::string ScreenRow(int row);  // 80 characters (CP437 bytes)
uint8_t ScreenChar(int row, int column);
uint8_t ScreenAttr(int row, int column);

// Runs a program body under RunProgram and answers its exit code.
int RunToEnd(void (*body)());

}  // namespace pc::testing

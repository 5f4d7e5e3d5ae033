// The keys a caller's terminal sends, read byte by byte: every byte is a key
// of its own but ESC, which begins an ECMA-48 escape or control sequence
// that is read whole and is one key, the PC's extended key it names or none.
// No input and no clock of its own: the owner feeds the bytes and ends a
// sequence whose time is up.
#pragma once
#include <cstdint>

#include "pc/bios.h"

namespace pc {

// A sequence's bytes come within this time of its ESC; when it has passed,
// what came is taken as it is (a lone ESC is the Esc key). About half a
// second, in BIOS ticks and on the host clock.
constexpr int32_t KeySequenceTicks = 9;
constexpr int64_t KeySequenceMicros = int64_t{KeySequenceTicks} * 86'400'000'000 / TicksPerDay;

// Longer sequences (ESC included) are no key the PC has: they are read to
// their end and dropped whole.
constexpr int MaxKeySequenceBytes = 32;

enum class KeySequenceState : uint8_t {
  Ground,       // between keys
  Escape,       // ESC read
  Intermediate, // ESC and intermediate bytes (0x20-0x2F)
  Csi,          // ESC [ and its parameter and intermediate bytes so far
  LinuxFKey,    // ESC [ [ (the Linux console's F1-F5)
  Ss3,          // ESC O
};

struct KeySequenceReader {
  KeySequenceState State = KeySequenceState::Ground;
  uint8_t Length = 0;      // bytes of the sequence so far, ESC included (held at the bound)
  uint16_t Parameter = 0;  // the first parameter's number (held at 9999)
  bool PastFirstParameter = false;
  bool NamesNoKey = false;  // private parameters, intermediate bytes, or too long
  bool Cut = false;         // its time ran out: what is left of it is dropped
};

// What one byte, or the end of a sequence's time, made of the reading.
enum class KeyReadKind : uint8_t {
  Nothing,   // a sequence goes on (or ended unfinished: see ReadKeyByte, or cut)
  Byte,      // a byte that is a key of its own
  Sequence,  // a whole sequence: ScanCode is its extended key, 0 for none
};
struct KeyRead {
  KeyReadKind Kind = KeyReadKind::Nothing;
  uint8_t Byte = 0;
  uint8_t ScanCode = 0;
};

// Reads one byte. Inside a sequence a byte that no sequence may hold (a
// control byte, DEL, a byte from 0x80) ends it unfinished: what was read is
// dropped and the byte is read anew, as a key of its own or (ESC) the start
// of the next sequence.
KeyRead ReadKeyByte(KeySequenceReader& reader, uint8_t byte);

// Inside a sequence that is not cut: its time runs.
bool KeySequencePending(const KeySequenceReader& reader);

// The sequence's time is up: what was read is one key (a lone ESC is a
// Sequence with no scan code, as is a sequence cut short); Nothing when no
// sequence was being read. A sequence cut past its ESC stays cut: the rest
// of it that follows (parameter and intermediate bytes, up to and including
// its final byte) is dropped, not typed, until the owner ends the cut too
// (Nothing) once that time has passed with no byte, so a key typed after a
// pause is read anew.
KeyRead EndKeySequence(KeySequenceReader& reader);

}  // namespace pc

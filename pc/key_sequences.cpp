// ECMA-48 sequences read as the PC's keys, in the forms today's terminals
// send them: xterm's and the VT220's, and the SCO/ANSI-BBS ones of BBS
// terminals. Modifiers (CSI 1;5D is Ctrl-Left) are ignored.
#include "pc/key_sequences.h"

#include "pc/keystrokes.h"

namespace pc {
namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint16_t MaxParameter = 9999;

bool IsParameter(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

uint8_t Scan(uint16_t keystroke) { return ScanCodeOf(keystroke); }

// CSI n ~, the VT220's editing and function keys.
uint8_t TildeKey(uint16_t n) {
  switch (n) {
    case 1: return Scan(KeyHome);
    case 2: return Scan(KeyInsert);
    case 3: return Scan(KeyDelete);
    case 4: return Scan(KeyEnd);
    case 5: return Scan(KeyPgUp);
    case 6: return Scan(KeyPgDn);
  }
  if (n >= 11 && n <= 15) return Scan(FunctionKey(n - 10));
  if (n >= 17 && n <= 21) return Scan(FunctionKey(n - 11));
  return 0;
}

// The final letter of SS3 and of CSI with no parameter but a modifier's
// (CSI 1;5D); K, @, V and U are the SCO/ANSI-BBS End, Insert, PgUp, PgDn.
uint8_t LetterKey(uint8_t final, bool csi) {
  switch (final) {
    case 'A': return Scan(KeyUp);
    case 'B': return Scan(KeyDown);
    case 'C': return Scan(KeyRight);
    case 'D': return Scan(KeyLeft);
    case 'H': return Scan(KeyHome);
    case 'F': return Scan(KeyEnd);
    case 'P': return Scan(FunctionKey(1));
    case 'Q': return Scan(FunctionKey(2));
    case 'R': return Scan(FunctionKey(3));
    case 'S': return Scan(FunctionKey(4));
  }
  if (!csi) return 0;
  switch (final) {
    case 'K': return Scan(KeyEnd);
    case '@': return Scan(KeyInsert);
    case 'V': return Scan(KeyPgUp);
    case 'U': return Scan(KeyPgDn);
  }
  return 0;
}

uint8_t CsiKey(const KeySequenceReader& r, uint8_t final) {
  if (r.NamesNoKey) return 0;
  if (final == '~') return TildeKey(r.Parameter);
  return r.Parameter <= 1 ? LetterKey(final, true) : 0;
}

// The sequence's last byte: it is one key, or nothing when it was cut.
KeyRead Whole(KeySequenceReader& r, uint8_t scanCode) {
  const bool cut = r.Cut;
  r = {};
  return cut ? KeyRead{} : KeyRead{KeyReadKind::Sequence, 0, scanCode};
}

KeyRead Begin(KeySequenceReader& r, KeySequenceState state) {
  r.State = state;
  return {};
}

void TakeParameter(KeySequenceReader& r, uint8_t byte) {
  if (byte >= '<') {
    r.NamesNoKey = true;  // a private parameter: a report, not a key
  } else if (byte == ';' || byte == ':') {
    r.PastFirstParameter = true;
  } else if (!r.PastFirstParameter) {
    r.Parameter = static_cast<uint16_t>(r.Parameter * 10 + (byte - '0'));
    if (r.Parameter > MaxParameter) r.Parameter = MaxParameter;
  }
}

KeyRead ReadCsi(KeySequenceReader& r, uint8_t byte) {
  if (byte == '[' && r.Length == 3) return Begin(r, KeySequenceState::LinuxFKey);
  if (IsFinal(byte)) return Whole(r, CsiKey(r, byte));
  if (IsParameter(byte)) {
    TakeParameter(r, byte);
  } else {
    r.NamesNoKey = true;  // intermediate bytes: no key's
  }
  return {};
}

}  // namespace

KeyRead ReadKeyByte(KeySequenceReader& r, uint8_t byte) {
  if (r.State == KeySequenceState::Ground) {
    if (byte != Esc) return {KeyReadKind::Byte, byte, 0};
    r.Length = 1;
    return Begin(r, KeySequenceState::Escape);
  }
  if (byte < 0x20 || byte > 0x7E) {  // no sequence holds it: the one so far is dropped
    r = {};
    return ReadKeyByte(r, byte);
  }
  if (r.Length < MaxKeySequenceBytes) {
    ++r.Length;
  } else {
    r.NamesNoKey = true;
  }
  switch (r.State) {
    case KeySequenceState::Ground: break;
    case KeySequenceState::Escape:
      if (byte == '[') return Begin(r, KeySequenceState::Csi);
      if (byte == 'O') return Begin(r, KeySequenceState::Ss3);
      if (IsIntermediate(byte)) return Begin(r, KeySequenceState::Intermediate);
      return Whole(r, 0);  // ESC and one byte: Alt and a key, or a terminal's own sequence
    case KeySequenceState::Intermediate:
      return IsIntermediate(byte) ? KeyRead{} : Whole(r, 0);
    case KeySequenceState::Csi: return ReadCsi(r, byte);
    case KeySequenceState::LinuxFKey:
      return Whole(r, byte >= 'A' && byte <= 'E' ? Scan(FunctionKey(byte - 'A' + 1)) : 0);
    case KeySequenceState::Ss3:  // a modifier some terminals put between (ESC O 5 P) is ignored
      return IsParameter(byte) ? KeyRead{} : Whole(r, LetterKey(byte, false));
  }
  return {};
}

bool KeySequencePending(const KeySequenceReader& reader) {
  return reader.State != KeySequenceState::Ground && !reader.Cut;
}

KeyRead EndKeySequence(KeySequenceReader& reader) {
  if (reader.Cut || reader.State == KeySequenceState::Ground) {
    reader = {};
    return {};
  }
  if (reader.State == KeySequenceState::Escape) return Whole(reader, 0);
  reader.Cut = true;
  return {KeyReadKind::Sequence, 0, 0};
}

}  // namespace pc

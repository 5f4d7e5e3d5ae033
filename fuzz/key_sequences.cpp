// Fuzzes the reader of terminal key sequences: the input read whole and in
// pieces (the first byte sets where they end, as reads of a line split it)
// gives the same keys; no ESC is ever a key of its own, so no sequence
// leaves anything in text; every extended key is one the PC has.
#include <string>
#include <vector>

#include "fuzz/fuzz_door.h"
#include "pc/key_sequences.h"
#include "pc/keystrokes.h"

namespace {

struct Keys {
  std::string Text;           // the bytes that were keys of their own
  std::vector<uint8_t> Scans;  // a sequence's scan code (0 for none), in order
  std::string Order;          // 'b' and 's', in order
};

void Note(Keys& keys, const pc::KeyRead& read) {
  if (read.Kind == pc::KeyReadKind::Byte) {
    keys.Text += static_cast<char>(read.Byte);
    keys.Order += 'b';
  } else if (read.Kind == pc::KeyReadKind::Sequence) {
    keys.Scans.push_back(read.ScanCode);
    keys.Order += 's';
  }
}

bool KnownScanCode(uint8_t scan) {
  for (uint16_t key : {pc::KeyUp, pc::KeyDown, pc::KeyLeft, pc::KeyRight, pc::KeyHome, pc::KeyEnd, pc::KeyPgUp,
                       pc::KeyPgDn, pc::KeyInsert, pc::KeyDelete})
    if (pc::ScanCodeOf(key) == scan) return true;
  return scan == 0 || (scan >= pc::ScanCodeOf(pc::FunctionKey(1)) && scan <= pc::ScanCodeOf(pc::FunctionKey(10)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t split = data[0];
  const std::string_view bytes = fuzz::Text(data + 1, size - 1);

  Keys whole;
  pc::KeySequenceReader reader;
  for (char c : bytes) {
    Note(whole, pc::ReadKeyByte(reader, static_cast<uint8_t>(c)));
    fuzz::Require(reader.Length <= pc::MaxKeySequenceBytes);
  }
  Note(whole, pc::EndKeySequence(reader));
  fuzz::Require(!pc::KeySequencePending(reader));

  // In pieces of 1 to 8 bytes, each read by a reader carried over from the last.
  Keys pieces;
  pc::KeySequenceReader carried;
  for (size_t at = 0, n = 0; at < bytes.size(); ++n) {
    const size_t length = 1 + ((split >> (n % 8)) & 7);
    for (char c : bytes.substr(at, length)) Note(pieces, pc::ReadKeyByte(carried, static_cast<uint8_t>(c)));
    at += length;
  }
  Note(pieces, pc::EndKeySequence(carried));
  fuzz::Require(pieces.Text == whole.Text && pieces.Scans == whole.Scans && pieces.Order == whole.Order);

  fuzz::Require(whole.Text.find('\x1b') == std::string::npos);
  fuzz::Require(whole.Order.size() <= bytes.size() + 1);
  for (uint8_t scan : whole.Scans) fuzz::Require(KnownScanCode(scan));
  Keys again;  // the text read again is all keys of its own
  pc::KeySequenceReader fresh;
  for (char c : whole.Text) Note(again, pc::ReadKeyByte(fresh, static_cast<uint8_t>(c)));
  fuzz::Require(again.Text == whole.Text && again.Scans.empty());
  return 0;
}

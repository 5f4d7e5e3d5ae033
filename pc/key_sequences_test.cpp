#include "pc/key_sequences.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/keystrokes.h"
#include "pc/testing/client_keys.h"

namespace pc {
namespace {

// A key the reader made, as text: a byte as itself, a sequence as <scan
// code in hex> (<0> for none).
void Note(std::string& keys, const KeyRead& read) {
  if (read.Kind == KeyReadKind::Byte) keys += static_cast<char>(read.Byte);
  if (read.Kind == KeyReadKind::Sequence) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%x>", read.ScanCode);
    keys += hex;
  }
}

void Read(KeySequenceReader& reader, const std::string& bytes, std::string& keys) {
  for (char c : bytes) Note(keys, ReadKeyByte(reader, static_cast<uint8_t>(c)));
}

// Every key the reader made of the bytes; then the time-out.
std::string Keys(const std::string& bytes, bool timeOut = true) {
  KeySequenceReader reader;
  std::string keys;
  Read(reader, bytes, keys);
  if (timeOut) Note(keys, EndKeySequence(reader));
  return keys;
}

std::string Key(uint16_t keystroke) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "<%x>", ScanCodeOf(keystroke));
  return hex;
}

TEST(KeySequences, EveryTerminalsKeyIsOneKeyBetweenTheTextAroundIt) {
  for (const testing::ClientKey& key : testing::ClientKeys()) {
    SCOPED_TRACE(key.Name());
    const std::string made = key.Bytes.size() == 1 ? key.Bytes : Key(uint16_t{key.ScanCode()} << 8);
    EXPECT_EQ(Keys("a" + key.Bytes + "b"), "a" + made + "b");
  }
}

TEST(KeySequences, MalformedCutShortAndOverlongSequences) {
  const std::string E = "\x1b";
  const struct {
    std::string Bytes;
    std::string Keys;
  } cases[] = {
      {E, "<0>"},                                   // a lone Esc, once its time is up
      {E + "[", "<0>"},                             // cut short by the time-out
      {E + "[1\r", "\r"},                           // a control byte ends it unfinished, and is a key
      {E + "[3" + E + "[3~", Key(KeyDelete)},       // so does the next ESC
      {E + "[3\x7f", "\x7f"},
      {E + "[3\xc3\xa9", "\xc3\xa9"},               // and a byte of a UTF-8 character
      {E + "\r", "\r"},
      {E + E, "<0>"},
      {E + "[" + std::string(40, '1') + "~x", "<0>x"},  // too long: dropped whole
      {E + "[" + std::string(28, '0') + "3~", Key(KeyDelete)},  // 32 bytes: still a key
      {E + "[99999999~", "<0>"},
      {E + "[?3~", "<0>"},                          // private parameters: a report
      {E + "[12;40R", "<0>"},                       // a cursor position report
      {E + "[1 q", "<0>"},                          // an intermediate byte
      {E + "(B", "<0>"},                            // ESC, intermediate, final
      {E + "O5P", Key(FunctionKey(1))},             // SS3 with a modifier
      {E + "OZ", "<0>"},
      {E + "[[Z", "<0>"},
      {E + "[0A", Key(KeyUp)},
      {E + "[5A", "<0>"},                           // a cursor motion, not a key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(Keys(c.Bytes), c.Keys);
  }
}

// Bytes of a sequence its time cut, then what follows: the rest of it is
// dropped up to and including its final byte, unless a pause (a second
// time-out) came first; a byte no sequence holds ends the cut and is read.
TEST(KeySequences, TheRestOfACutSequenceIsDroppedUntilItsFinalByte) {
  const std::string E = "\x1b";
  const struct {
    std::string BeforeCut;
    bool Pause;
    std::string AfterCut;
    std::string Keys;
  } cases[] = {
      {E + "[", false, "111111;5Dx", "<0>x"},
      {E + "[1", false, "~x", "<0>x"},
      {E + "[?", false, "1;2cx", "<0>x"},
      {E + "O", false, "5Px", "<0>x"},
      {E + "[[", false, "Ax", "<0>x"},
      {E + " ", false, "Fx", "<0>x"},
      {E + "[1", false, "1\rx", "<0>\rx"},
      {E + "[1", false, "1" + E + "[A", "<0>" + Key(KeyUp)},
      {E + "[1", true, "~x", "<0>~x"},
      {E, false, "[Ax", "<0>[Ax"},  // a lone Esc leaves nothing to drop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.BeforeCut + (c.Pause ? " pause " : " ") + c.AfterCut);
    KeySequenceReader reader;
    std::string keys;
    Read(reader, c.BeforeCut, keys);
    Note(keys, EndKeySequence(reader));
    EXPECT_FALSE(KeySequencePending(reader));
    if (c.Pause) Note(keys, EndKeySequence(reader));
    Read(reader, c.AfterCut, keys);
    EXPECT_EQ(keys, c.Keys);
  }
}

TEST(KeySequences, ASequenceIsPendingUntilItsFinalByte) {
  KeySequenceReader reader;
  EXPECT_FALSE(KeySequencePending(reader));
  EXPECT_EQ(EndKeySequence(reader).Kind, KeyReadKind::Nothing);
  for (char c : std::string("\x1b[1;5")) {
    EXPECT_EQ(ReadKeyByte(reader, static_cast<uint8_t>(c)).Kind, KeyReadKind::Nothing);
    EXPECT_TRUE(KeySequencePending(reader));
  }
  const KeyRead left = ReadKeyByte(reader, 'D');
  EXPECT_EQ(left.Kind, KeyReadKind::Sequence);
  EXPECT_EQ(left.ScanCode, ScanCodeOf(KeyLeft));
  EXPECT_FALSE(KeySequencePending(reader));
}

}  // namespace
}  // namespace pc

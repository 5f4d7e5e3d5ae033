// The sysop tool's keys: terminal keys as socket requests, the detach key and
// the Ctrl-\ stand-ins.
#include "tools/sysop/keys.h"

#include "host/cp437.h"
#include "host/pc_keys.h"

namespace sysop {
namespace {

// 1..9 and 0 as F1..F10; 0 for any other key.
int FunctionNumber(bool isKeyCode, uint32_t key) {
  // A key code is refused first because its number is not a character. '7' gives 7 and '0' gives
  // 10, which leaves 0 free to mean no function key.
  if (isKeyCode || key < '0' || key > '9') return 0;
  return key == '0' ? 10 : static_cast<int>(key - '0');
}

// A keystroke that no request can type is dropped without a note.
void Type(uint16_t keystroke, SysopKeyResult& result) {
  std::string request = RequestForKeystroke(keystroke);
  if (!request.empty()) result.Requests.push_back(std::move(request));
}

// The key after Ctrl-\ (and after its s, c or a).
void TakePrefixed(SysopKeys& keys, bool isKeyCode, uint32_t key, SysopKeyResult& result) {
  const Prefix pending = keys.Pending;
  keys.Pending = Prefix::None;
  const int n = FunctionNumber(isKeyCode, key);
  const bool letter = !isKeyCode && ((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z'));
  switch (pending) {
    case Prefix::Started:
      if (n) return Type(host::FunctionKey(n), result);
      if (!isKeyCode && key == 's') return void(keys.Pending = Prefix::Shift);
      if (!isKeyCode && key == 'c') return void(keys.Pending = Prefix::Ctrl);
      if (!isKeyCode && key == 'a') return void(keys.Pending = Prefix::Alt);
      if (!isKeyCode && key == PrefixKey) return Type(host::PlainKey(PrefixKey), result);
      if (!isKeyCode && key == ']') return Type(host::PlainKey(DetachKey), result);
      break;
    case Prefix::Shift:
      if (n) return Type(host::ShiftFunctionKey(n), result);
      break;
    case Prefix::Ctrl:
      if (n) return Type(host::CtrlFunctionKey(n), result);
      break;
    case Prefix::Alt:
      if (letter) return Type(host::AltLetterKey(static_cast<char>(key)), result);
      break;
    case Prefix::None: break;
  }
  result.Note = "no such Ctrl-\\ key";
}

}  // namespace

// Names are tried first, so Space travels as "key Space" and not as text.
std::string RequestForKeystroke(uint16_t keystroke) {
  const std::string name = host::KeyName(keystroke);
  if (!name.empty()) return "key " + name;
  const uint8_t byte = keystroke & 0xFF;
  const char32_t glyph = host::Cp437Glyph(byte);
  // The low byte alone must rebuild the whole keystroke. 0x1E62 has the low byte 'b', but
  // PlainKey('b') is another keystroke, so the result is empty.
  if (glyph == 0 || host::PlainKey(byte) != keystroke) return "";
  std::string request = "text ";
  host::AppendUtf8(request, glyph);
  return request;
}

void TakeSysopKey(SysopKeys& keys, bool isKeyCode, uint32_t key, int64_t nowMicros, SysopKeyResult& result) {
  if (keys.Pending != Prefix::None) return TakePrefixed(keys, isKeyCode, key, result);
  if (!isKeyCode && (key == DetachKey || key == PrefixKey)) {
    // Sent now, the Esc keeps its place: Esc, Ctrl-\, 2 gives "key Esc" and then "key F2".
    if (keys.Terminal.EscapePending) {  // an Esc typed just before stays an Esc
      keys.Terminal.EscapePending = false;
      Type(host::KeyEsc, result);
    }
    if (key == DetachKey) {
      result.Detach = true;
    } else {
      keys.Pending = Prefix::Started;
      result.Note = "Ctrl-\\ ...";
    }
    return;
  }
  // One terminal key can give up to two keystrokes, or none while an Esc is held back.
  uint16_t out[2];
  const int count = host::TranslateTerminalKey(keys.Terminal, isKeyCode, key, nowMicros, out);
  for (int i = 0; i < count; ++i) Type(out[i], result);
}

void ExpireSysopEscape(SysopKeys& keys, int64_t nowMicros, SysopKeyResult& result) {
  uint16_t keystroke;
  if (host::ExpireEscape(keys.Terminal, nowMicros, keystroke)) Type(keystroke, result);
}

}  // namespace sysop

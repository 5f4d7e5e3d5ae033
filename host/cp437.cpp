// The code page 437 glyph table and its reverse map to bytes.
#include "host/cp437.h"

namespace host {
namespace {

// Bytes 1 to 31 as the PC draws them.
constexpr char16_t LowGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Bytes 128 to 255, indexed by byte minus 128: 0xE1 is entry 97, U+00DF. No glyph repeats here or
// in LowGlyphs, so the reverse search can stop at its first match.
constexpr char16_t HighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char32_t House = 0x2302;  // byte 127

// Look-alikes people type for a few of the Greek letters.
struct Alias {
  char32_t CodePoint;
  uint8_t Byte;
};
// Searched after both tables, and one way only: U+03B2 gives 0xE1, but 0xE1 gives back U+00DF.
constexpr Alias Aliases[] = {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}};

constexpr char32_t Replacement = 0xFFFD;

}  // namespace

char32_t Cp437Glyph(uint8_t byte) {
  if (byte < 32) return LowGlyphs[byte];
  if (byte == 127) return House;
  if (byte < 128) return byte;
  return HighGlyphs[byte - 128];
}

// Tries ASCII, the house, the two tables and then the aliases; when all fail, byte keeps the value
// the caller had in it.
bool Cp437FromGlyph(char32_t codePoint, uint8_t& byte) {
  if (codePoint < 128) {  // ASCII, control codes included, stands for itself
    byte = static_cast<uint8_t>(codePoint);
    return true;
  }
  if (codePoint == House) {
    byte = 127;
    return true;
  }
  // Starts at 1 because entry 0 is U+0000, which the ASCII branch has already answered.
  for (int i = 1; i < 32; ++i) {
    if (LowGlyphs[i] == codePoint) {
      byte = static_cast<uint8_t>(i);
      return true;
    }
  }
  for (int i = 0; i < 128; ++i) {
    if (HighGlyphs[i] == codePoint) {
      byte = static_cast<uint8_t>(128 + i);
      return true;
    }
  }
  for (const Alias& alias : Aliases) {
    if (alias.CodePoint == codePoint) {
      byte = alias.Byte;
      return true;
    }
  }
  return false;
}

// The size of the code point picks one to four bytes, six bits in each continuation byte. U+2554
// takes three: 0xE0 | 2, 0x80 | 0x15, 0x80 | 0x14, that is E2 95 94.
void AppendUtf8(std::string& out, char32_t c) {
  // Must come before the length is chosen, so that the replacement is itself encoded, as EF BF BD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = Replacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// An answer of 0 asks the caller for more bytes. Empty text then leaves codePoint untouched, while
// a cut-off sequence has already set it to U+FFFD.
size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
  if (text.empty()) return 0;
  const uint8_t lead = static_cast<uint8_t>(text[0]);
  // Set up front so that each early return below for an invalid sequence leaves U+FFFD behind.
  codePoint = Replacement;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  // The lowest value that needs this length; anything below it is an overlong form.
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 1;  // a continuation byte or an invalid lead
  }
  for (size_t i = 1; i < length; ++i) {
    if (i == text.size()) return 0;  // the rest has not arrived yet
    const uint8_t next = static_cast<uint8_t>(text[i]);
    // Consumes the lead alone, so the byte that broke the sequence is decoded afresh by the next
    // call: C3 41 gives U+FFFD, then 'A'.
    if ((next & 0xC0) != 0x80) return 1;
    value = (value << 6) | (next & 0x3F);
  }
  // Range checks wait for the whole value: C0 AF yields 0x2F, below 0x80, and is refused.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  codePoint = value;
  return length;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // A lower bound: a byte becomes one to three bytes of UTF-8, so the string may still grow.
  out.reserve(cp437.size());
  for (const char c : cp437) AppendUtf8(out, c == '\0' ? U' ' : Cp437Glyph(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace host

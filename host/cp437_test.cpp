/*
 * Checks the code page tables and the UTF-8 encoder and decoder, first chained together and then
 * each against fixed values. The round trip shows that the two directions agree; the tables of
 * cases pin the actual glyphs and bytes, which a matching error in both directions would otherwise
 * hide. The cases of an invalid or unfinished sequence cover what the round trip cannot reach.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Cp437, EveryByteGlyphMapsBackThroughUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string utf8;
    AppendUtf8(utf8, Cp437Glyph(static_cast<uint8_t>(byte)));
    char32_t decoded = 0;
    // The decoder must consume all that was encoded; byte 0 passes too, as a single NUL of length
    // 1.
    ASSERT_EQ(DecodeUtf8(utf8, decoded), utf8.size()) << byte;
    uint8_t back = 0;
    ASSERT_TRUE(Cp437FromGlyph(decoded, back)) << byte;
    EXPECT_EQ(back, byte);
  }
}

// Samples both ends of the low and high tables, the house and plain ASCII.
TEST(Cp437, GlyphsOfKnownBytes) {
  struct Case {
    uint8_t Byte;
    char32_t Glyph;
  } cases[] = {{0x00, 0x0000}, {0x01, 0x263A}, {0x0D, 0x266A}, {0x1B, 0x2190}, {0x41, 'A'},
               {0x7F, 0x2302}, {0x82, 0x00E9}, {0xB3, 0x2502}, {0xC9, 0x2554}, {0xDB, 0x2588},
               {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const Case& c : cases) EXPECT_EQ(Cp437Glyph(c.Byte), c.Glyph) << int(c.Byte);
}

// A carriage return maps to 0x0D as a control code, although the glyph of that byte is U+266A.
TEST(Cp437, ControlCodesAliasesAndUnknownCodePoints) {
  uint8_t byte = 0;
  ASSERT_TRUE(Cp437FromGlyph(U'\r', byte));
  EXPECT_EQ(byte, 0x0D);
  ASSERT_TRUE(Cp437FromGlyph(0x03B2, byte));  // Greek beta typed for sharp s
  EXPECT_EQ(byte, 0xE1);
  EXPECT_FALSE(Cp437FromGlyph(0x20AC, byte));   // euro sign
  EXPECT_FALSE(Cp437FromGlyph(0x1F600, byte));  // emoji
}

TEST(Utf8, EncodesEveryLength) {
  struct Case {
    char32_t CodePoint;
    std::string Utf8;
  } cases[] = {{U'A', "A"},
               {0x00E9, "\xC3\xA9"},
               {0x2554, "\xE2\x95\x94"},
               {0x1F600, "\xF0\x9F\x98\x80"},
               {0xD800, "\xEF\xBF\xBD"},
               {0x110000, "\xEF\xBF\xBD"}};
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(out, c.CodePoint);
    EXPECT_EQ(out, c.Utf8) << std::hex << uint32_t(c.CodePoint);
  }
}

// A literal such as "\x80" "A" is split because A would otherwise be read as another hex digit of
// the escape.
TEST(Utf8, DecodesCompleteIncompleteAndInvalidSequences) {
  struct Case {
    std::string Text;
    size_t Length;
    char32_t CodePoint;
  } cases[] = {
      {"h\xC3\xA9", 1, U'h'},
      {"\xC3\xA9llo", 2, 0x00E9},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xE2\x95", 0, 0},           // start of a sequence only
      {"", 0, 0},
      {"\x80" "A", 1, 0xFFFD},      // stray continuation byte
      {"\xC3" "A", 1, 0xFFFD},      // broken sequence
      {"\xC0\xAF", 1, 0xFFFD},      // overlong
      {"\xED\xA0\x80", 1, 0xFFFD},  // surrogate
      {"\xFF", 1, 0xFFFD},
  };
  for (const Case& c : cases) {
    char32_t codePoint = 0;
    EXPECT_EQ(DecodeUtf8(c.Text, codePoint), c.Length) << c.Text;
    // With length 0 the code point is not compared, since a cut-off sequence sets it and empty
    // text does not.
    if (c.Length) {
      EXPECT_EQ(codePoint, c.CodePoint) << c.Text;
    }
  }
}

}  // namespace
}  // namespace host

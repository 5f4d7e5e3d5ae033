// Code page 437 and Unicode: the screen glyph of every byte, and back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The glyph the PC shows for the byte (0 to 31 as their screen symbols).
char32_t Cp437Glyph(uint8_t byte);
// The byte whose glyph is the code point; false when none is.
bool Cp437FromGlyph(char32_t codePoint, uint8_t& byte);

void AppendUtf8(std::string& out, char32_t codePoint);
// Decodes one UTF-8 sequence from the front of text; answers its length
// (0 when text holds only the start of a sequence; invalid bytes count as one).
size_t DecodeUtf8(std::string_view text, char32_t& codePoint);

}  // namespace host

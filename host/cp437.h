// Code page 437 and Unicode: the screen glyph of every byte, and back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The glyph the PC shows for the byte (1 to 31 and 127 as their screen
// symbols; 0 as U+0000, which a screen draws blank).
char32_t Cp437Glyph(uint8_t byte);
// The byte whose glyph is the code point; false when none is. Code points
// below 128 (control codes too) stand for their own byte, so both U+263A and
// U+0001 give 1.
bool Cp437FromGlyph(char32_t codePoint, uint8_t& byte);

// The text as UTF-8, each byte as the glyph the PC shows for it; byte 0,
// drawn blank and no part of a text, as a space.
std::string Cp437ToUtf8(std::string_view cp437);

// Appends the code point's UTF-8 (U+FFFD for a surrogate or one past U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);
// Decodes one UTF-8 sequence from the front of text; answers its length
// (0 when text is empty or holds only the start of a sequence). An invalid
// byte (a stray continuation, a broken, overlong or surrogate sequence) counts
// as one, decoded as U+FFFD.
size_t DecodeUtf8(std::string_view text, char32_t& codePoint);

}  // namespace host

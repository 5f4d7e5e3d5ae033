// CP437 coded text to UTF-8, plain or with terminal colours.
#include "tools/orders/text.h"

#include <cstdio>

#include "host/cp437.h"
#include "term/colour_codes.h"

namespace orders {

namespace {

// Console colour 0..7 to the terminal's colour index.
constexpr int TerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A colour code's effect on the console attribute, as the door's console
// sees it: each valid half sets its colour.
uint8_t ApplyColour(uint8_t attribute, const CodedPiece& piece) {
  int background = BackgroundValue(piece.Background);
  if (background >= 0) attribute = static_cast<uint8_t>((attribute & 0x8F) | background << 4);
  int foreground = ForegroundValue(piece.Foreground);
  if (foreground >= 0) attribute = static_cast<uint8_t>((attribute & 0x70) | foreground);
  return attribute;
}

bool IsShown(const CodedPiece& piece) {
  return piece.Kind == CodedKind::Visible || (piece.Kind == CodedKind::Word && !IsClearScreen(piece));
}

}  // namespace

std::string StripCodes(std::string_view cp437) {
  std::string out;
  CodedPiece piece;
  for (size_t i = 0; i < cp437.size();) {
    i = NextCodedPiece(cp437, i, piece);
    if (IsShown(piece)) out += piece.Source;
  }
  return out;
}

std::string AttributeSequence(uint8_t attribute) {
  if ((attribute & 0x7F) == PlainAttribute) return "\x1b[0m";
  int foreground = attribute & 0x0F;
  int background = attribute >> 4 & 0x07;
  std::string out = "\x1b[0;";
  out += std::to_string((foreground >= 8 ? 90 : 30) + TerminalColour[foreground & 7]);
  if (background != 0) out += ";" + std::to_string(40 + TerminalColour[background]);
  return out + "m";
}

std::string AnsiLine(std::string_view cp437, uint8_t& attribute) {
  std::string out;
  uint8_t shown = PlainAttribute;  // what the terminal has at the line's start
  CodedPiece piece;
  for (size_t i = 0; i < cp437.size();) {
    i = NextCodedPiece(cp437, i, piece);
    if (piece.Kind == CodedKind::Colour) attribute = ApplyColour(attribute, piece);
    if (!IsShown(piece)) continue;
    if (attribute != shown) out += AttributeSequence(attribute);
    shown = attribute;
    out += host::Cp437ToUtf8(piece.Source);
  }
  if (shown != PlainAttribute) out += AttributeSequence(PlainAttribute);
  return out;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
  }
  return out;
}

}  // namespace orders

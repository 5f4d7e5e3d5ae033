// Splitting coded text into visible runs, "@X" colour codes, word codes and
// the pause byte.
#include "term/colour_codes.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsCode(std::string_view text, size_t i) {
  return text[i] == '\x01' || (text[i] == '@' && i + 1 < text.size());
}

// The word from the "@" at `at` up to and including the next "@" or space,
// upper-cased; answers the position after it.
size_t TakeWord(std::string_view text, size_t at, std::string& word) {
  word = "@";
  size_t i = at + 1;
  while (i < text.size()) {
    char c = Upper(text[i++]);
    word += c;
    if (c == '@' || c == ' ') break;
  }
  if (word.find(":A") != std::string::npos || word.find(":B") != std::string::npos)
    word = word.substr(0, word.find(':')) + "@";
  return i;
}

}  // namespace

size_t NextCodedPiece(std::string_view text, size_t at, CodedPiece& piece) {
  size_t end;
  piece.Word.clear();
  piece.Background = piece.Foreground = '\0';
  if (text[at] == '\x01') {
    piece.Kind = CodedKind::Pause;
    end = at + 1;
  } else if (!StartsCode(text, at)) {
    piece.Kind = CodedKind::Visible;
    end = at + 1;
    while (end < text.size() && !StartsCode(text, end)) ++end;
  } else if (Upper(text[at + 1]) == 'X') {
    piece.Kind = CodedKind::Colour;
    if (at + 2 < text.size()) piece.Background = text[at + 2];
    if (at + 3 < text.size()) piece.Foreground = text[at + 3];
    end = at + 4 < text.size() ? at + 4 : text.size();
  } else {
    piece.Kind = CodedKind::Word;
    end = TakeWord(text, at, piece.Word);
  }
  piece.Source = text.substr(at, end - at);
  return end;
}

bool IsClearScreen(const CodedPiece& piece) {
  return piece.Kind == CodedKind::Word && piece.Word == "@CLS@";
}

int BackgroundValue(char b) { return b >= '0' && b <= '7' ? b - '0' : -1; }

int ForegroundValue(char f) {
  if (f >= '0' && f <= '9') return f - '0';
  if (f >= 'A' && f <= 'F') return f - 'A' + 10;
  return -1;
}

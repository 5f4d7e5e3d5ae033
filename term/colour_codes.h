// The colour-code language split into its pieces, without any output: the
// colour-code writer draws them, and programs that read coded text (message
// readers) turn them into their own colours.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

enum class CodedKind { Visible, Colour, Word, Pause };

struct CodedPiece {
  CodedKind Kind = CodedKind::Visible;
  std::string_view Source;  // the bytes of the text the piece takes up
  // Colour: the background and foreground characters, '\0' for one cut off
  // by the end of the text.
  char Background = '\0';
  char Foreground = '\0';
  // Word: as the writer shows it, upper-cased and, when it holds ":A" or
  // ":B", cut at its first colon and closed with "@".
  std::string Word;
};

// Reads the piece that starts at `at` (below text.size()); answers the
// position after it. A visible piece runs up to the next code; an "@" as the
// last character is visible.
size_t NextCodedPiece(std::string_view text, size_t at, CodedPiece& piece);
bool IsClearScreen(const CodedPiece& piece);
// A background digit's colour 0..7, or -1 for no background.
int BackgroundValue(char b);
// An upper-case hexadecimal digit's colour 0..15, or -1 for no foreground.
int ForegroundValue(char f);

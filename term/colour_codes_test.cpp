/*
 * Walks each text from start to end and flattens the pieces into one string, so a wrong kind,
 * wrong source bytes or a wrong end position all show up in a single comparison. The digit values
 * are checked at and just past the ends of their ranges.
 */
#include "term/colour_codes.h"

#include <gtest/gtest.h>

namespace {

// Each piece written as kind:source, a colour with its two characters, a word
// with its shown form.
std::string Pieces(std::string_view text) {
  std::string out;
  CodedPiece piece;
  // The loop needs no step of its own: a piece takes up at least one byte, so i grows with each
  // call and stays below text.size(), as NextCodedPiece requires.
  for (size_t i = 0; i < text.size();) {
    i = NextCodedPiece(text, i, piece);
    if (!out.empty()) out += " | ";
    switch (piece.Kind) {
      case CodedKind::Visible: out += "V:" + std::string(piece.Source); break;
      case CodedKind::Pause: out += "P"; break;
      case CodedKind::Colour:
        // A colour character cut off by the end of the text comes back as '\0' and is written as
        // '_', so "@X1" gives C:1_.
        out += "C:" + std::string(1, piece.Background ? piece.Background : '_') +
               std::string(1, piece.Foreground ? piece.Foreground : '_');
        break;
      case CodedKind::Word: out += "W:" + std::string(piece.Source) + "=" + piece.Word; break;
    }
  }
  return out;
}

TEST(ColourCodes, SplitIntoPieces) {
  struct Case {
    std::string Text, Pieces;
  } cases[] = {
      {"plain text", "V:plain text"},
      {"@X1Ea@x07", "C:1E | V:a | C:07"},
      {"ab@X", "V:ab | C:__"},
      {"ab@X1", "V:ab | C:1_"},
      {"ab@", "V:ab@"},
      {"x\x01y", "V:x | P | V:y"},
      {"@cls@Hi", "W:@cls@=@CLS@ | V:Hi"},
      {"mail joe@home.net now", "V:mail joe | W:@home.net =@HOME.NET  | V:now"},
      {"@a:b:c@z", "W:@a:b:c@=@A@ | V:z"},
      {"@end", "W:@end=@END"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pieces(c.Text), c.Pieces) << c.Text;
}

TEST(ColourCodes, DigitValues) {
  EXPECT_EQ(BackgroundValue('0'), 0);
  EXPECT_EQ(BackgroundValue('7'), 7);
  EXPECT_EQ(BackgroundValue('8'), -1);
  EXPECT_EQ(ForegroundValue('9'), 9);
  EXPECT_EQ(ForegroundValue('F'), 15);
  EXPECT_EQ(ForegroundValue('f'), -1);
  EXPECT_EQ(ForegroundValue('\0'), -1);
}

}  // namespace

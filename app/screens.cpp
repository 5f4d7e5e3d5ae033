// The three fixed screens: the main menu, the credits and the farewell.
// The art is code page 437; each screen's picture is sketched above it.
#include "app/screens.h"

#include "term/coded_writer.h"
#include "term/output.h"

//       ▄████▄ ██  ██ ▄████▄ █████▄ ██     ▄████▄  ░▒▓
//       ██  ██ ██  ██ ██  ██ ██  ██ ██     ██  ██  ░▒▓
//       ██  ██ ██  ██ ██  ██ █████▀ ██     ██████  ░▒▓
//       ██ ▀█▄ ██  ██ ██  ██ ██ ▀█▄ ██     ██  ██  ░▒▓
//        ▀▀▀ ▀  ▀▀▀▀   ▀▀▀▀  ▀▀   ▀ ▀▀▀▀▀▀ ▀▀  ▀▀  ░▒▓  Quorla
//          ╖ MAiN MENU! ╖                            ▄▄█▄▄
//      - ------------------ -                      ▄█▀ ▀ ▀█▄      v1.1
//         1. Enter Order                          ██  ░▒░  ██
//         2. Quit Program                         ██ ▒▓█▓▒ ██
//                                                 ██  ░▒░  ██
//         C. Credits & Msg's                       ▀█▄ ▄ ▄█▀
//                                                    ▀▀█▀▀
// .--------------------------------------------------▀█▀---------------- -- -  -
// | ╖╫( The Ultimate Ascii Request Door! )╫╖╫( Coded By Halvek/ZUNT 1996 )╫╖
// `-------------------------------------------------------------------- -- -  -
void ShowMainMenu() {
  // Clears without ending a line, so the logo starts on row 1. The sixteen lines below then leave
  // the cursor at the start of row 17; adding or dropping a row changes that count, which the
  // screen test checks.
  WriteCoded("@CLS@");
  // A colour code such as @X0B takes four characters in the string and no column on the screen, so
  // columns are counted without the codes. Its second digit is the foreground. The logo's rows go
  // from B through 3 and 9 to 1, and each row sets 1 again for the shaded bar at its right.
  WriteCodedLine("@X0F      @X0B\xDC\xDB\xDB\xDB\xDB\xDC \xDB\xDB  \xDB\xDB \xDC\xDB\xDB\xDB\xDB\xDC \xDB\xDB\xDB\xDB\xDB\xDC \xDB\xDB     \xDC\xDB\xDB\xDB\xDB\xDC  @X01\xB0\xB1\xB2");
  WriteCodedLine("@X0F      @X03\xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB     \xDB\xDB  \xDB\xDB  @X01\xB0\xB1\xB2");
  // A hex escape takes in every hex digit that follows it. Here each is followed by a blank,
  // another escape, an @ or the closing quote; a digit or a letter from A to F put right after one
  // would be read as part of it.
  WriteCodedLine("@X0F      @X09\xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDF \xDB\xDB     \xDB\xDB\xDB\xDB\xDB\xDB  @X01\xB0\xB1\xB2");
  WriteCodedLine("@X0F      @X01\xDB\xDB \xDF\xDB\xDC \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB \xDF\xDB\xDC \xDB\xDB     \xDB\xDB  \xDB\xDB  @X01\xB0\xB1\xB2");
  WriteCodedLine("@X0F      @X01 \xDF\xDF\xDF \xDF  \xDF\xDF\xDF\xDF   \xDF\xDF\xDF\xDF  \xDF\xDF   \xDF \xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF  \xDF\xDF  @X01\xB0\xB1\xB2  @X02Quorla@X07");
  WriteCodedLine("@X0F         @X05\xB7@X0F @X02MAiN MENU!@X0F @X05\xB7@X0F                            @X09\xDC\xDC\xDB\xDC\xDC");
  WriteCodedLine("@X0F     @X01-@X0F @X01------------------@X0F @X01-@X0F                      @X09\xDC\xDB\xDF \xDF \xDF\xDB\xDC      @X02v1.1  ");
  WriteCodedLine("       @X0F @X051.@X0F @X03Enter Order@X07                          @X09\xDB\xDB  @X01\xB0\xB1\xB0  @X09\xDB\xDB");
  // The menu text and the ring share these rows, so the blanks between them depend on the text.
  // "Quit Program" is one letter longer than "Enter Order" and is followed by one blank fewer,
  // which keeps the ring's left side straight. Changing a label means changing its blanks.
  WriteCodedLine("       @X0F @X052.@X0F @X03Quit Program@X07                         @X09\xDB\xDB @X01\xB1\xB2@X03\xDB@X01\xB2\xB1 @X09\xDB\xDB");
  WriteCodedLine("                                                @X09\xDB\xDB  @X01\xB0\xB1\xB0  @X09\xDB\xDB");
  WriteCodedLine("       @X0F @X05C.@X0F @X03Credits & Msg's@X0F                       @X09\xDF\xDB\xDC \xDC \xDC\xDB\xDF");
  WriteCodedLine("                                                   @X09\xDF\xDF\xDB\xDF\xDF");
  // The ring's foot cuts into the frame's top edge: three blocks in colour 9 take the place of
  // three dashes, and colour 1 has to be set again for the rest.
  WriteCodedLine("@X01.--------------------------------------------------@X09\xDF\xDB\xDF@X01---------------- -- -  -@X07");
  WriteCodedLine("@X01|@X0F @X02\xB7\xD7(@X0F @X03The Ultimate Ascii Request Door!@X0F @X02)\xD7\xB7\xD7(@X0F @X03Coded By Halvek/ZUNT 1996@X0F @X02)\xD7\xB7@X07");
  WriteCodedLine("@X01`-------------------------------------------------------------------- -- -  - @X07");
  WriteCodedLine("");
}

// The logo with a shadow, then the door's credits and greetings.
void ShowCredits() {
  // The two @ signs in a row are the end of the clear code and the start of the colour code, so
  // both are needed. The clear shares the first row's call, and the screen's twenty-two lines end
  // with the cursor on row 23.
  WriteCodedLine("@CLS@@X0F      @X0B\xDC\xDB\xDB\xDB\xDB\xDC \xDB\xDB  \xDB\xDB \xDC\xDB\xDB\xDB\xDB\xDC \xDB\xDB\xDB\xDB\xDB\xDC \xDB\xDB     \xDC\xDB\xDB\xDB\xDB\xDC");
  WriteCodedLine("@X0F      @X03\xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB     \xDB\xDB  \xDB\xDB");
  // One row in two calls: WriteCoded stays on the row and the next call ends it. The second string
  // has no colour code and relies on the 9 set here, so nothing that changes the colour may come
  // between them.
  WriteCoded("@X0F      @X09\xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB ");
  WriteCodedLine("\xDB\xDB\xDB\xDB\xDB\xDF \xDB\xDB     \xDB\xDB\xDB\xDB\xDB\xDB");
  WriteCoded("@X0F      @X01\xDB\xDB \xDF\xDB\xDC \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB ");
  WriteCodedLine("\xDB\xDB \xDF\xDB\xDC \xDB\xDB     \xDB\xDB  \xDB\xDB");
  WriteCoded("@X0F      @X01 \xDF\xDF\xDF \xDF  \xDF\xDF\xDF\xDF   \xDF\xDF\xDF\xDF  ");
  WriteCodedLine("\xDF\xDF   \xDF \xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF  \xDF\xDF");
  WriteCoded("@X0F      @X08\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0");
  WriteCodedLine("\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0");
  WriteCodedLine("@X01-------------------------------------------------------- @X09tSN@X01 --------------@X07");
  WritePlainLine("");
  WriteCodedLine("@X01        @X05Door:@X07");
  WritePlainLine("");
  // In both lists the left-hand text is padded to 15 characters so that the dashes line up: "Code"
  // gets 11 blanks and "Betatesters" 4. A longer entry would push its dash to the right.
  WriteCodedLine("@X05            @X03Code           @X01-  @X06Halvek/ZUNT@X07");
  WriteCodedLine("@X06            @X03Design         @X01-  @X06Tessarin & Halvek@X07");
  WriteCodedLine("@X06            @X03Betatesters    @X01-  @X06Quillon, Marrow, Vexel & Dask@X07");
  WritePlainLine("");
  WriteCodedLine("@X06        @X05Greets:@X07");
  WritePlainLine("");
  WriteCodedLine("@X06            @X03Tessarin       @X01-  @X06for the fine ascii on every screen@X07");
  WriteCodedLine("@X06            @X03Quillon        @X01-  @X06keep those boards ringing@X07");
  WriteCodedLine("@X06            @X03Nightjar BBS   @X01-  @X06thanks for the first node@X07");
  WriteCodedLine("@X06            @X03The ZUNT Crew  @X01-  @X06ascii forever!@X07");
  WritePlainLine("");
  // The last code leaves colour 6 set for whatever is written next, where the menu and the
  // farewell end on 7. The screen test checks for the 6.
  WriteCodedLine("   @X01\xAB--------------------------------------------------------------------------\xBB@X06");
}

// A last word and the logo, then the authors.
void ShowFarewell() {
  // Row 1 gets only blanks after the clear, so the first words stand on row 2. Eleven lines in all
  // leave the cursor on row 12.
  WriteCodedLine("@CLS@@X07                                                                  @X01  @X07");
  WriteCodedLine("@X0B @X07   @X01\xB7@X0F @X0BThis Ascii Order Door Wos Made For All Ascii Lovers In The World @X01\xB7@X07");
  WriteCodedLine("@X0F          @X07");
  // Unlike on the other screens, two of the logo's rows change colour halfway: the right half is 3
  // beside B here, and 9 beside 1 in the fourth row. Those second strings therefore need their own
  // codes.
  WriteCoded("@X0F                  @X0B\xDC\xDB\xDB\xDB\xDB\xDC \xDB\xDB  \xDB\xDB \xDC\xDB\xDB\xDB\xDB\xDC ");
  WriteCodedLine("@X03\xDB\xDB\xDB\xDB\xDB\xDC \xDB\xDB     \xDC\xDB\xDB\xDB\xDB\xDC");
  WriteCodedLine("@X0F                  @X03\xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB     \xDB\xDB  \xDB\xDB");
  WriteCodedLine("@X0F                  @X09\xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDF \xDB\xDB     \xDB\xDB\xDB\xDB\xDB\xDB");
  WriteCoded("@X0F                  @X01\xDB\xDB \xDF\xDB\xDC \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB ");
  WriteCodedLine("@X09\xDB\xDB \xDF\xDB\xDC \xDB\xDB     \xDB\xDB  \xDB\xDB");
  WriteCoded("@X0F                  @X01 \xDF\xDF\xDF \xDF  \xDF\xDF\xDF\xDF   \xDF\xDF\xDF\xDF  ");
  WriteCodedLine("@X01\xDF\xDF   \xDF \xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF  \xDF\xDF  @X08tSN@X07");
  WriteCodedLine("@X0F           @X07                    @X01-*- @X0BStaring@X07 @X01-*-@X07");
  WritePlainLine("");
  // A colour holds until the next code, so each change between a name and its separator is spelled
  // out, and the final code keeps the bracket's 1 from running on into later text.
  WriteCodedLine("                    @X01(@X0F @X0BHalvek@X09/@X0BZUNT @X09- @X0BTessarin@X09/@X0BZUNT@X01 )@X07");
}

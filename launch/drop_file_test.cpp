/*
 * Feeds names and byte strings held in memory to launch::ReadDropFile and compares the filled
 * DropFile, or the refusal text, with literal expectations. The three sample texts, one per
 * format, are reused whole or with some lines swapped, so a change to one of them moves several
 * tests at once. Usable input goes through Read, which checks success itself; refusals call
 * ReadDropFile directly to see the error. The last test goes the other way round and passes
 * Door32SysText's output back through the reader.
 */
#include "launch/drop_file.h"
#include "launch/drop_file_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using launch::CallerLine;
using launch::DropFile;
using launch::DropFileKind;

const std::string Door32 = "2\r\n5\r\n38400\r\nMyBBS 2.1\r\n44\r\nRhea Caller\r\nRook\r\n55\r\n30\r\n1\r\n3\r\n";

std::string DoorSys(const std::string& port = "COM1:") {
  std::string text = port + "\n19200\n8\n4\n38400\nY\nN\nY\nY\nDana Real\nOslo\n555\n556\nhunter2\n70\n12\n"
                            "12/01/26\n1500\n25\nNG\n";
  for (int line = 21; line <= 35; ++line) text += "x\n";
  return text + "Wren\n";
}

const std::string DorInfo = "BBS\nSy\nSop\nCOM2\n9600 BAUD,N,8,1\n0\nIda\nTty\nBergen\n0\n40\n25\n0\n";

// A refusal is recorded without ending the test, so the caller goes on with whatever `file` holds
// and its field checks may fail as well; the first message carries the reader's reason.
DropFile Read(const std::string& name, const std::string& bytes) {
  DropFile file;
  std::string error;
  EXPECT_TRUE(launch::ReadDropFile(name, bytes, file, error)) << name << ": " << error;
  return file;
}

TEST(DropFileTest, EachKindGivesItsFields) {
  const DropFile d32 = Read("/bbs/node3/DOOR32.SYS", Door32);
  EXPECT_EQ(d32.Kind, DropFileKind::Door32Sys);
  EXPECT_EQ(d32.Line, CallerLine::Socket);
  EXPECT_EQ(d32.Descriptor, 5);
  EXPECT_EQ(d32.RealName, "Rhea Caller");
  EXPECT_EQ(d32.Alias, "Rook");
  EXPECT_EQ(d32.SecurityLevel, 55);
  EXPECT_EQ(d32.SecondsLeft, 1800);
  EXPECT_TRUE(d32.Ansi);
  EXPECT_EQ(d32.Node, 3);

  const DropFile ds = Read("door.sys", DoorSys());
  EXPECT_EQ(ds.Kind, DropFileKind::DoorSys);
  EXPECT_EQ(ds.Line, CallerLine::ComPort);
  EXPECT_EQ(ds.ComPort, 1);
  EXPECT_EQ(ds.BaudRate, 19200);
  EXPECT_EQ(ds.Node, 4);
  EXPECT_EQ(ds.RealName, "Dana Real");
  EXPECT_EQ(ds.Alias, "Wren");
  EXPECT_EQ(ds.Location, "Oslo");
  EXPECT_EQ(ds.SecurityLevel, 70);
  EXPECT_EQ(ds.SecondsLeft, 1500);  // line 18 wins over line 19
  EXPECT_FALSE(ds.Ansi);

  const DropFile di = Read("dorinfo4.def", DorInfo);
  EXPECT_EQ(di.Kind, DropFileKind::DorInfo);
  EXPECT_EQ(di.ComPort, 2);
  EXPECT_EQ(di.BaudRate, 9600);
  EXPECT_EQ(di.RealName, "Ida Tty");
  // DORINFO has no alias line, so the joined real name stands in for it.
  EXPECT_EQ(di.Alias, "Ida Tty");
  EXPECT_EQ(di.Location, "Bergen");
  EXPECT_FALSE(di.Ansi);
  EXPECT_EQ(di.SecurityLevel, 40);
  EXPECT_EQ(di.SecondsLeft, 1500);
  EXPECT_EQ(di.Node, 4);
}

TEST(DropFileTest, TheContentTellsTheKindWhenTheNameDoesNot) {
  EXPECT_EQ(Read("drop.txt", Door32).Kind, DropFileKind::Door32Sys);
  EXPECT_EQ(Read("drop.txt", DoorSys()).Kind, DropFileKind::DoorSys);
  EXPECT_EQ(Read("drop.txt", DorInfo).Kind, DropFileKind::DorInfo);
  EXPECT_EQ(Read("DorInfo1.Def", DorInfo).Node, 1);
}

TEST(DropFileTest, LineEndsBlanksShortAndLongFilesAreAccepted) {
  struct Case {
    const char* What;
    std::string Bytes;
    int Node;
    int32_t Seconds;
  };
  // The file cut after the alias keeps the defaults, node 1 and 3600 seconds. The bytes 01 and 02
  // after Ctrl-Z would be refused as control characters if the text did not end there.
  const Case cases[] = {
      {"LF", "2\n5\n38400\nBBS\n1\nRhea\nRook\n55\n30\n1\n3\n", 3, 1800},
      {"trailing blanks", "2 \n5\t\n38400\nBBS\n1\nRhea  \nRook \n55\n30 \n1\n3  \r\n", 3, 1800},
      {"extra lines", Door32 + "more\nand more\n", 3, 1800},
      {"cut after the alias", "2\n5\n38400\nBBS\n1\nRhea\nRook\n", 1, 3600},
      {"last line without an end", "2\n5\n38400\nBBS\n1\nRhea\nRook\n55\n30\n1\n9", 9, 1800},
      {"Ctrl-Z ends the text", Door32 + "\x1A\x01\x02", 3, 1800},
      {"negative time", "2\n5\n0\nBBS\n1\nRhea\nRook\n55\n-5\n1\n3\n", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const DropFile file = Read("door32.sys", c.Bytes);
    EXPECT_EQ(file.Alias, "Rook");
    EXPECT_EQ(file.Node, c.Node);
    EXPECT_EQ(file.SecondsLeft, c.Seconds);
    EXPECT_EQ(file.BaudRate, 38400);
  }
  const DropFile noAlias = Read("door32.sys", "0\n0\n0\nBBS\n1\nRhea\n\n");
  EXPECT_EQ(noAlias.Alias, "Rhea");
  EXPECT_EQ(noAlias.Line, CallerLine::Local);
  EXPECT_EQ(Read("DOOR.SYS", "COM0:\n0\n8\n2\n0\nY\nN\nY\nY\nDana\n").Alias, "Dana");
}

TEST(DropFileTest, DoorSysTimeLeftComesFromSecondsElseMinutesWithinBounds) {
  struct Case {
    const char* Seconds;
    const char* Minutes;
    int32_t Expected;
  };
  // 99999 minutes are 5,999,940 seconds, which fits an int32_t.
  const int32_t most = launch::MaxMinutesLeft * 60;
  // An empty seconds line falls back to the minutes, and two empty lines to the default hour, but
  // -5 seconds still beats 25 minutes and gives 0. The 2^64 + 44 case would wrap to 44 seconds if
  // the minutes were multiplied by 60 in 64 bits before being clamped.
  const Case cases[] = {
      {"1500", "25", 1500},
      {"", "25", 1500},
      {"", "", 3600},
      {"", "999999999999999999", most},
      {"", "-999999999999999999", 0},
      {"", "307445734561825861", most},  // as seconds, 2^64 + 44
      {"999999999999999999", "", most},
      {"-5", "25", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Seconds) + " / " + c.Minutes);
    std::string text = DoorSys();
    // The pattern is eight bytes long, the count replaced below. Both line ends are put back even
    // for empty values, so the later lines keep their numbers.
    const size_t line18 = text.find("1500\n25\n");
    text.replace(line18, 8, std::string(c.Seconds) + "\n" + c.Minutes + "\n");
    EXPECT_EQ(Read("door.sys", text).SecondsLeft, c.Expected);
  }
}

TEST(DropFileTest, UnusableFilesGiveAReasonNamingTheLine) {
  struct Case {
    std::string Name, Bytes, Error;
  };
  // The case with a zero byte passes its length, 5, because a string built from a plain literal
  // would stop at that byte and never show it to the reader.
  const Case cases[] = {
      {"door32.sys", "", "is empty"},
      {"door32.sys", "\n\n", "DOOR32.SYS: gives no caller name"},
      {"door32.sys", std::string("2\n5\0\n", 5), "holds binary data, not a drop file's text"},
      {"door32.sys", std::string(launch::MaxDropFileBytes + 1, 'x'), "too large for a drop file"},
      {"door32.sys", "2\n5\n0\nBBS\n1\nRhea\nRook\n55\nlots\n1\n3\n",
       "DOOR32.SYS line 9 (minutes left): \"lots\" is not a number"},
      {"door32.sys", "2\n5\n0\nBBS\n1\nRhea\nRook\n55\n30\n1\n3x\n",
       "DOOR32.SYS line 11 (node number): \"3x\" is not a number"},
      {"door32.sys", "2\n5\n0\nBBS\n1\nRhea\nRook\n55\n30\n1\n256\n", "DOOR32.SYS: node number 256 is outside 1 to 255"},
      {"door32.sys", "2\n5\n0\nBBS\n1\nRhea\nRook\n55\n30\n1\n0\n", "DOOR32.SYS: node number 0 is outside 1 to 255"},
      {"door32.sys", "7\n5\n", "DOOR32.SYS line 1 (line type): 7 is not 0, 1 or 2"},
      {"door32.sys", "2\n99999999999999999999\n", "DOOR32.SYS line 2 (handle): \"99999999999999999999\" is not a number"},
      {"door.sys", "LPT1:\n", "DOOR.SYS line 1 (port): \"LPT1:\" is not COM0: to COM8:"},
      {"door.sys", "COM9:\n", "DOOR.SYS line 1 (port): \"COM9:\" is not COM0: to COM8:"},
      {"dorinfo1.def", "BBS\nSy\nSop\nCOMX\n", "DORINFO1.DEF line 4 (port): \"COMX\" is not COM0 to COM8"},
      {"drop.txt", "hello\nworld\n", "is not a DOOR32.SYS, DOOR.SYS or DORINFO1.DEF (neither its name nor its lines say which)"},
  };
  for (const Case& c : cases) {
    DropFile file;
    std::string error;
    // Only the first 40 bytes are printed on failure, since one case is 65,537 bytes long.
    EXPECT_FALSE(launch::ReadDropFile(c.Name, c.Bytes, file, error)) << c.Bytes.substr(0, 40);
    EXPECT_EQ(error, c.Error);
  }
}

TEST(DropFileTest, UTF8NamesBecomeCodePage437AndOtherBytesStay) {
  // The two bytes of é become the single byte 82 hex; the snowman has no place in code page 437
  // and becomes a question mark.
  EXPECT_EQ(Read("door32.sys", "0\n0\n0\nB\n1\nR\xC3\xA9mi \xE2\x98\x83\n").RealName, "R\x82mi ?");
  // A lone 82 hex is not valid UTF-8, so it is taken as code page 437 already and kept.
  EXPECT_EQ(Read("door32.sys", "0\n0\n0\nB\n1\nR\x82mi\n").RealName, "R\x82mi");
}

TEST(DropFileTest, ThePasswordIsNeverPartOfTheRecord) {
  const DropFile file = Read("door.sys", DoorSys());
  // These three are the only text fields a DropFile has.
  const std::string fields = file.RealName + file.Alias + file.Location;
  EXPECT_EQ(fields.find("hunter2"), std::string::npos);
}

}  // namespace

TEST(DropFileTest, DOOR32SYSWrittenReadsBackAsItWasWritten) {
  // The time is given in whole minutes because the written file holds no seconds; a value such as
  // 90 seconds could not come back unchanged.
  struct Case {
    CallerLine Line;
    int Descriptor;
    std::string Name;  // code page 437
    int Minutes;
    bool Ansi;
    int Node;
  } cases[] = {
      {CallerLine::Socket, 5, "Bob", 60, true, 1},
      {CallerLine::Descriptor, 7, "Zo\x89 \x8e\x8bn", 1, true, 255},      // Zoë Äïn: letters past ASCII
      {CallerLine::Local, -1, "\xe1\xe2\xb0 \xdb", 99999, false, 3},       // glyphs whose UTF-8 is longer
      {CallerLine::Socket, 1 << 20, std::string(30, 'x'), 0, true, 12},
  };
  for (const Case& c : cases) {
    DropFile written;
    written.Line = c.Line;
    written.Descriptor = c.Descriptor;
    written.BaudRate = 38400;
    written.RealName = written.Alias = c.Name;
    written.SecurityLevel = 10;
    written.SecondsLeft = c.Minutes * 60;
    written.Ansi = c.Ansi;
    written.Node = c.Node;
    const std::string text = launch::Door32SysText(written, "Quorla door server");
    const DropFile read = Read("door32.sys", text);
    EXPECT_EQ(read.Line, written.Line) << c.Name;
    EXPECT_EQ(read.Descriptor, written.Descriptor);
    EXPECT_EQ(read.BaudRate, written.BaudRate);
    EXPECT_EQ(read.RealName, c.Name);
    EXPECT_EQ(read.Alias, c.Name);
    EXPECT_EQ(read.SecurityLevel, 10);
    EXPECT_EQ(read.SecondsLeft, written.SecondsLeft);
    EXPECT_EQ(read.Ansi, c.Ansi);
    EXPECT_EQ(read.Node, c.Node);
    // The BBS name and the record number are not kept in a DropFile, so they can only be checked
    // in the text itself.
    EXPECT_TRUE(text.ends_with("\r\n") && text.find("\r\nQuorla door server\r\n1\r\n") != std::string::npos);
  }
}

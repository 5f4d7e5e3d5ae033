// The lines of a drop file and the field rules all three readers share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launch/cp437_text.h"
#include "launch/drop_file.h"

namespace launch {

struct DropLines {
  std::string FileLabel;           // "DOOR32.SYS", for messages
  std::vector<std::string> Lines;  // blanks trimmed, line ends removed
  std::string Error;               // the first field error, if any

  // Line n (from 1); empty when the file is shorter.
  std::string_view Text(size_t n) const;
  // Line n as a whole number; `fallback` when the line is missing or empty.
  // A line that is not a number sets Error, naming the line and its meaning.
  long Number(size_t n, const char* meaning, long fallback);
  // Sets Error, unless set already, to line n's text and what is wrong with
  // it: 'DOOR.SYS line 1 (port): "LPT1:" is not COM0: to COM8:'.
  void FieldError(size_t n, const char* meaning, const std::string& problem);
};

// Splits the text at LF (a CR before it belongs to the line end), trimming
// blanks at both ends; a Ctrl-Z ends the text. False when the bytes hold
// control characters other than line ends and tabs.
bool SplitDropLines(std::string_view bytes, std::vector<std::string>& lines);

// "COMn" or "COMn:" (any case) with n from 0 to 8; -1 for anything else.
int ComPortNumber(std::string_view text);
// Line n as the caller's port: COM0 (a local login) to COM8. False, with
// Error saying it "is not " + `expected`, for anything else.
bool ReadPortLine(DropLines& lines, size_t n, const char* expected, DropFile& file);

// The most minutes left a drop file can give (about 69 days); more is cut.
constexpr long MaxMinutesLeft = 99999;

// A value clamped into [low, high].
long Clamp(long value, long low, long high);

bool ReadDoor32Sys(DropLines& lines, DropFile& file);
bool ReadDoorSys(DropLines& lines, DropFile& file);
bool ReadDorInfo(DropLines& lines, int nodeFromName, DropFile& file);

}  // namespace launch

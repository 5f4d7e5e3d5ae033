// The node's capture file of everything sent to the caller.
#pragma once
#include <string>
#include <string_view>

// CapturePath + "\SXCAP" + node + ".CAP".
std::string CaptureFileName();
// Opens the file for appending when it exists (an old end-of-file mark is
// cut away), else creates it.
void OpenCapture();
// Writes out the buffered text and closes the file; nothing when none is open.
void CloseCapture();
// Writes through the file's 128-byte buffer; nothing when no file is open.
void WriteCapture(std::string_view text);

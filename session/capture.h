// The node's capture file of everything sent to the caller.
#pragma once
#include <string_view>

void OpenCapture();
void CloseCapture();
void WriteCapture(std::string_view text);

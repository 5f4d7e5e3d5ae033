// The sysop chat, run inside GetKey.
#pragma once
#include <string>

// True while the chat runs; written only by term/chat.cpp.
extern bool ChatActive;

void SysopChat();
// The sysop's chat key: starts the chat, or ends a running one.
void ToggleSysopChat();
// Ends the chat (the sysop's ESC).
void EndChat();
// No chat running, as at start.
void ResetChat();
bool ChatWrap(std::string& line);

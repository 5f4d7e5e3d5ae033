// The sysop chat, run inside GetKey.
#pragma once
#include <string>

void SysopChat();
bool ChatWrap(std::string& line);

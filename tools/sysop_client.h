// One request to the door's sysop socket.
#pragma once
#include <string>
#include <string_view>

// Connects to the socket at path, sends the request line and answers the
// answer line (without its LF). False with the reason when the socket is
// refused or closes, or no answer comes within a few seconds.
bool AskSysopSocket(const std::string& path, std::string_view request, std::string& answer, std::string& error);

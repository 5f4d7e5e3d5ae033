// Orders the message area could not take, kept for the sysop to file later.
#pragma once
#include <string>

#include "app/message_header.h"

// Keeps the order as a pair of files in QUORLA_UNFILED_DIR (a DOS variable;
// unset: UNFILED under the current directory, made when missing):
// unfiled-YYYYMMDD-HHMMSS-n<node>-<k>.msg, the text as it would have been
// filed, then the same name with .hdr, the one header record as it would
// have been appended. Each is written whole as a new file (no link at the
// name is followed); k makes the name unique. One log line names the kept
// .hdr file and `error`, why the filing failed; false when nothing is kept.
bool KeepUnfiled(const MessageHeader& header, const std::string& text, int error);

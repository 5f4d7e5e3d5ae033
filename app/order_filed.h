// What follows a filed order: its line in the log and the sysop's hook.
#pragma once
#include <cstdint>
#include <string>

// Logs "order filed: message N to RECIPIENT in AREA" and hands the order to
// the hook (number, recipient, the area's and the text file's host paths).
void NoteOrderFiled(int32_t number, const std::string& recipient, const std::string& areaDosPath,
                    const std::string& textDosPath);

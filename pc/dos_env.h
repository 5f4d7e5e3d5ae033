// The program's command line and environment, as DOS hands them over.
#pragma once
#include <string>

namespace pc {

int ParamCount();
std::string ParamStr(int index);  // 1-based, as typed; "" past the end

// The command line and environment come from MachineConfig (Arguments,
// Environment). ParamStr(0) is "": the door never asks for its own name.
//
// The name upper-cased and matched against each entry's name (up to its
// first "=") exactly as the entry stands, first entry first: DOS keeps names
// upper-case, so an entry "system=x" does not answer "SYSTEM". The value is
// the rest of the entry, at most 255 characters; "" when absent.
std::string GetEnv(const std::string& name);

}  // namespace pc

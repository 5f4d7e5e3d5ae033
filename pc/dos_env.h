// The program's command line and environment, as DOS hands them over.
#pragma once
#include <string>

namespace pc {

int ParamCount();
std::string ParamStr(int index);  // 1-based, as typed; "" past the end

// The name upper-cased and matched against each entry up to its "="; the
// value is the rest of the entry, at most 255 characters; "" when absent.
std::string GetEnv(const std::string& name);

}  // namespace pc

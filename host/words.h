// Splitting a request line into its words.
#pragma once
#include <string_view>
#include <vector>

namespace host {

// The space-separated words of text; runs of spaces count as one.
std::vector<std::string_view> Words(std::string_view text);

}  // namespace host

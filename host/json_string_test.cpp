/*
 * Compares JsonString's output with the exact text expected, from plain words to control bytes and
 * UTF-8.
 */
#include "host/json_string.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(JsonString, StringsAreEscaped) {
  // The NUL case gives its length, as a bare literal would end at the NUL.
  struct Case {
    std::string Text, Json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there\nnew", "\"tab\\there\\nnew\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f\x7f", "\"\\u001f\\u007f\""},
      {"café ╔", "\"café ╔\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.Text), c.Json) << c.Text;
}

}  // namespace
}  // namespace host

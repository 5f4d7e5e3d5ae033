/*
 * Checks field extraction and table layout on one handwritten status object, with no socket or
 * directory involved.
 */
#include "tools/sysop/node_list.h"

#include <gtest/gtest.h>

namespace sysop {
namespace {

TEST(NodeList, FieldsOfTheDoorsStatusAndTheTable) {
  const std::string status =
      R"({"node":12,"caller":"Ann \"A\" \\ B\u001b","via":"telnet","since":"2026-12-25T07:40:00Z",)"
      R"("since_epoch":0,"minutes_left":-1,"doing":"chat","pid":77})";
  EXPECT_EQ(JsonField(status, "node"), "12");
  EXPECT_EQ(JsonField(status, "caller"), "Ann \"A\" \\ B?");  // no control byte reaches the terminal
  EXPECT_EQ(JsonField(status, "pid"), "77");
  EXPECT_EQ(JsonField(status, "absent"), "");
  const std::string table = NodeTable({status});
  EXPECT_EQ(table.substr(0, table.find('\n')), "NODE CALLER                   VIA      SINCE            LEFT  DOING");
  // The unescaped caller has 12 characters, so padding to 24 plus the separator leaves 13 spaces
  // before the next column. The start time is not checked, as it depends on the local time zone.
  EXPECT_NE(table.find("\n12   Ann \"A\" \\ B?             telnet   "), std::string::npos) << table;
  EXPECT_TRUE(table.ends_with(" -     chat\n")) << table;
}

}  // namespace
}  // namespace sysop

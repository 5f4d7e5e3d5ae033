#include "app/screens.h"

#include "app/test_bbs.h"
#include "pc/console.h"
#include "session/door_startup.h"
#include "term/coded_writer.h"

using ScreensTest = BbsTest;

// Each screen clears first and leaves the cursor at the start of the line
// below its last one; the credits leave the colour at 6.
TEST_F(ScreensTest, EachScreenStartsAtTheTopAndEndsAtTheStartOfANewLine) {
  struct Case {
    void (*Show)();
    int RowsWritten;
  };
  const Case cases[] = {{ShowMainMenu, 16}, {ShowCredits, 22}, {ShowFarewell, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.RowsWritten);
    Door.StatusLineOn = false;
    Boot();
    static void (*show)();
    show = c.Show;
    pc::testing::RunToEnd([] {
      DoorInit();
      WriteCoded("@X05leftover text");
      show();
    });
    EXPECT_EQ(CursorX, 1);
    EXPECT_EQ(CursorY, c.RowsWritten + 1);
    EXPECT_EQ(pc::testing::ScreenRow(c.RowsWritten + 1), std::string(80, ' '));
    EXPECT_EQ(pc::testing::ScreenRow(1).find("leftover"), std::string::npos);
    if (c.Show == ShowCredits) {
      EXPECT_EQ(pc::TextAttr() & 0x0F, 6);
    }
  }
}

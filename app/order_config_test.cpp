/*
 * Gives the two loaders hand-written files and checks what lands in OrderConfig and CallerInfo,
 * and how the door stops on a missing or damaged file. Each test boots first, then replaces or
 * removes files and calls a loader directly.
 */
#include "app/order_config.h"

#include "app/test_bbs.h"
#include "pc/program.h"

using LoaderTest = BbsTest;

TEST_F(LoaderTest, ConfigKeysAreMatchedUpperCasedAndCutToTheirFields) {
  Boot();
  WriteFile("ZUZEZEZU.CFG",
            "user1=Lower\r\n"
            "User2 =blank before the equals\r\n"
            "USER3= leading blank\r\n"
            "USER4=" + std::string(35, 'n') + "\r\n"
            "DESC1=" + std::string(40, 'd') + "\r\n"
            "PROMPT=" + std::string(120, 'p') + "\r\n"
            "CONFPATH=" + std::string(70, 'c') + "\r\n"
            "DESC3=first\r\nDESC3=\r\n"
            ";USER5=commented out\r\n"
            "=no key\r\n"
            "no equals sign\r\n"
            "\r\n"
            "DESC2=a=b\r\n");
  LoadOrderConfig();
  EXPECT_EQ(OrderConfig.Recipient[1], "Lower");
  // Keys are not trimmed, so "USER2 " with its blank matches no field.
  EXPECT_EQ(OrderConfig.Recipient[2], "");
  EXPECT_EQ(OrderConfig.Recipient[3], " leading blank");
  EXPECT_EQ(OrderConfig.Recipient[4], std::string(30, 'n'));
  EXPECT_EQ(OrderConfig.Recipient[5], "");
  EXPECT_EQ(OrderConfig.RecipientDesc[1], std::string(36, 'd'));
  // The line is split at its first equals sign; later ones belong to the value.
  EXPECT_EQ(OrderConfig.RecipientDesc[2], "a=b");
  // A repeated key overwrites the earlier value, even with nothing.
  EXPECT_EQ(OrderConfig.RecipientDesc[3], "");
  EXPECT_EQ(OrderConfig.Prompt, std::string(100, 'p'));
  EXPECT_EQ(OrderConfig.ConfPath, std::string(60, 'c'));
}

TEST_F(LoaderTest, AnEmptyConfigIsAccepted) {
  Boot();
  WriteFile("ZUZEZEZU.CFG", "");
  LoadOrderConfig();
  EXPECT_EQ(OrderConfig.ConfPath, "");
  EXPECT_EQ(OrderConfig.Recipient[1], "");
}

TEST_F(LoaderTest, MissingFilesEndWithExitCode100AndTheirMessage) {
  Boot();
  ::unlink("ZUZEZEZU.CFG");
  EXPECT_EQ(pc::testing::RunToEnd(LoadOrderConfig), 100);
  EXPECT_NE(pc::testing::ScreenRow(1).find("The ConfigFile: ZUZEZEZU.CFG is NOT present, Halting!"), std::string::npos);

  ::unlink((Dir + "/DATA/SXDOOR.1").c_str());
  EXPECT_EQ(pc::testing::RunToEnd(LoadCallerInfo), 100);
  // The first loader's message took row 1 and the screen was not cleared in between.
  EXPECT_NE(pc::testing::ScreenRow(2).find("The Userfile is not here!"), std::string::npos);
}

TEST_F(LoaderTest, TheCallerRecordIsTheLastWholeRecord) {
  Door.UserName.Assign("Second");
  Boot();
  std::string second = ReadFile("DATA/SXDOOR.1");
  std::string first = second;
  // One changed byte tells the two records apart, so the name shows which was kept.
  first[1] = 'F';
  WriteFile("DATA/SXDOOR.1", first + second);
  LoadCallerInfo();
  EXPECT_EQ(CallerInfo.UserName.Text(), "Second");

  WriteFile("DATA/SXDOOR.1", "");
  CallerInfo.UserName.Assign("stale");
  LoadCallerInfo();
  EXPECT_EQ(CallerInfo.UserName.Text(), "stale");  // nothing read: the record stays as it was
}

TEST_F(LoaderTest, AShortLastRecordIsTheIoErrorStop) {
  Boot();
  // Ten bytes past the last whole record mean the file is not yet at its end, so the loader reads
  // once more and that read fails.
  WriteFile("DATA/SXDOOR.1", ReadFile("DATA/SXDOOR.1") + std::string(10, 'x'));
  EXPECT_EQ(pc::testing::RunToEnd(LoadCallerInfo), 100);
  // A missing file also exits with 100, so the runtime error line on the screen is what tells the
  // two stops apart.
  bool stopped = false;
  for (int row = 1; row <= 25; ++row)
    stopped |= pc::testing::ScreenRow(row).rfind("Runtime error 100 at ", 0) == 0;
  EXPECT_TRUE(stopped);
}

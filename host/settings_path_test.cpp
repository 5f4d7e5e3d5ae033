/*
 * Tests the choice of settings file with a temporary directory as the prefix, by passing the
 * program's path and the current directory's state as arguments.
 */
#include "host/settings_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pc/testing/temp_dir.h"

namespace host {
namespace {

TEST(SettingsPath, TheCurrentDirectoryFirstThenTheProgramsPrefix) {
  const pc::testing::TempDir prefix("settings-path");
  const std::string program = (prefix.Path / "bin" / "quorla-sysop").string();
  const std::string installed = (prefix.Path / "etc" / "quorla" / "quorla.conf").string();
  // Must run before the file is created below, which changes the answer for the same arguments.
  EXPECT_EQ(DefaultSettingsPathFor(program, false), "quorla.conf") << "no installed file yet";
  std::filesystem::create_directories(prefix.Path / "etc" / "quorla");
  std::ofstream(installed) << "area = msgs\n";
  EXPECT_EQ(DefaultSettingsPathFor(program, false), installed);
  EXPECT_EQ(DefaultSettingsPathFor(program, true), "quorla.conf") << "./quorla.conf wins";
  // The program need not exist: its directory is not named "bin", which settles it.
  EXPECT_EQ(DefaultSettingsPathFor((prefix.Path / "build" / "quorla").string(), false), "quorla.conf")
      << "a build tree has no prefix";
  EXPECT_EQ(DefaultSettingsPathFor("", false), "quorla.conf");
}

}  // namespace
}  // namespace host

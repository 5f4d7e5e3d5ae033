// Test fixture: a one-node BBS tree in a fresh temporary directory, the
// current directory moved there, every layer's state back to its start, and
// the test machine booted for node 1.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "launch/testing/demo_tree.h"
#include "pc/testing/temp_dir.h"
#include "pc/testing/test_machine.h"
#include "serial/serial_state.h"
#include "session/session_state.h"
#include "term/term_state.h"

class BbsTest : public ::testing::Test {
 protected:
  pc::testing::TempDir Temp{"app"};
  std::string Dir = Temp.Path.string();
  // The demo tree's records, changed by a test before Boot().
  launch::testing::DemoRecords Records = launch::testing::DemoRecordsAt(Dir, Dir, Dir + "\\MSGS");
  DoorInfoRecord& Door = Records.Door;
  std::vector<std::string> MoreEnvironment;  // DOS variables besides SYSTEM

  void SetUp() override {
    ResetSerialState();
    ResetSessionState();
    ResetTermState();
    ResetAppState();
    ASSERT_EQ(::chdir(Dir.c_str()), 0);
  }
  // Empties the tree, so that TearDown then SetUp starts a case afresh.
  void TearDown() override { Temp.Empty(); }

  // Writes the tree and boots the machine with SYSTEM pointing at it.
  void Boot() {
    std::string error;
    ASSERT_TRUE(launch::testing::WriteDemoTree(Dir, 1, Records, error)) << error;
    pc::MachineConfig config;
    config.Arguments = {"1"};
    config.Environment = {"SYSTEM=" + Dir};
    config.Environment.insert(config.Environment.end(), MoreEnvironment.begin(), MoreEnvironment.end());
    pc::testing::BootTestMachine(config);
  }

  std::string ReadFile(const std::string& name) {
    std::ifstream in(Dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool FileExistsHere(const std::string& name) { return ::access((Dir + "/" + name).c_str(), F_OK) == 0; }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(Dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// Test fixture of the application layer: the BBS tree of every layer's tests
// named by its host paths, whole (the demo tree with its status line on), the
// current directory on it, every layer's state back to its start, and the
// test machine booted for its node.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "session/testing/bbs_tree.h"
#include "pc/testing/test_machine.h"
#include "serial/serial_state.h"
#include "session/session_state.h"
#include "term/term_state.h"

class BbsTest : public ::testing::Test {
 protected:
  bbs_testing::BbsTree Tree{bbs_testing::TreeNames::HostPaths};
  std::string Dir = Tree.BbsDir.string();
  DoorInfoRecord& Door = Tree.Door;  // changed by a test before Boot()
  std::vector<std::string> MoreEnvironment;  // DOS variables besides SYSTEM

  BbsTest() { Door.StatusLineOn = 1; }

  void SetUp() override {
    ResetSerialState();
    ResetSessionState();
    ResetTermState();
    ResetAppState();
  }
  // Empties the tree, so that TearDown then SetUp starts a case afresh.
  void TearDown() override { Tree.Temp.Empty(); }

  // Writes the tree and boots the machine with SYSTEM pointing at it.
  void Boot() {
    Tree.WriteAll();
    std::vector<std::string> environment = {"SYSTEM=" + Tree.System};
    environment.insert(environment.end(), MoreEnvironment.begin(), MoreEnvironment.end());
    Tree.Boot({Tree.Node}, environment);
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

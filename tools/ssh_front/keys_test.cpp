/*
 * Runs the host key's loading and the hand-over to a session against real files in a temporary
 * directory. Each test calls LoadHostKey on a path where no key stands yet. The refusal test then
 * spoils that key in one way at a time and checks the exact reason. The last test sends the keys
 * through ShareKeys and ReadSharedKeys and compares them with the originals.
 */
#include "tools/ssh_front/keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pc/testing/temp_dir.h"
#include "tools/ssh_front/shared_keys.h"

namespace ssh_front {
namespace {

namespace fs = std::filesystem;

// Dir stands before Path because members are initialised in that order and Path is built from
// Dir's. The destructor frees only Keys; a test frees any other record it fills.
struct HostKeyTest : ::testing::Test {
  pc::testing::TempDir Dir{"ssh-keys"};
  std::string Path = (Dir.Path / "ssh_host_key").string();
  SshKeys Keys;
  std::string Reason;
  ~HostKeyTest() override { FreeKeys(Keys); }
};

TEST_F(HostKeyTest, AMissingKeyIsMadeThisUsersAloneAndReadAgainTheSame) {
  ASSERT_TRUE(LoadHostKey(Path, Keys, Reason)) << Reason;
  struct stat info;
  // lstat, not stat: a link at Path would show as a link and fail the next check.
  ASSERT_EQ(lstat(Path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path), fs::directory_iterator()), 1);  // no file left beside it
  SshKeys again;
  ASSERT_TRUE(LoadHostKey(Path, again, Reason)) << Reason;
  // Comparing the private parts shows that the second load read the file and did not make another
  // key.
  EXPECT_EQ(ssh_key_cmp(Keys.HostKey, again.HostKey, SSH_KEY_CMP_PRIVATE), 0);
  FreeKeys(again);
}

TEST_F(HostKeyTest, AKeyThatIsALinkForeignOpenToOthersOrNoKeyIsRefused) {
  ASSERT_TRUE(LoadHostKey(Path, Keys, Reason)) << Reason;
  const std::string real = (Dir.Path / "real_key").string();
  // The key behind the link is the good one just made, so the link alone can cause the refusal.
  fs::rename(Path, real);
  fs::create_symlink(real, Path);
  SshKeys other;
  EXPECT_FALSE(LoadHostKey(Path, other, Reason));
  EXPECT_EQ(Reason, "the SSH host key " + Path + " is a link");
  fs::remove(Path);
  fs::rename(real, Path);
  chmod(Path.c_str(), 0640);
  EXPECT_FALSE(LoadHostKey(Path, other, Reason));
  EXPECT_EQ(Reason, "the SSH host key " + Path + " may be read by others: make it mode 0600");
  chmod(Path.c_str(), 0600);
  if (geteuid() == 0) {  // only root can give a file away
    ASSERT_EQ(chown(Path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(LoadHostKey(Path, other, Reason));
    EXPECT_EQ(Reason, "the SSH host key " + Path + " belongs to another user (uid 65534)");
    ASSERT_EQ(chown(Path.c_str(), 0, 0), 0);
  }
  // Truncating the file in place keeps its owner and mode 0600, so the refusal comes from the
  // content.
  std::ofstream(Path) << "not a key\n";
  EXPECT_FALSE(LoadHostKey(Path, other, Reason));
  EXPECT_EQ(Reason, "the SSH host key " + Path + " is no private key");
  fs::remove(Path);
  fs::create_directory(Path);
  EXPECT_FALSE(LoadHostKey(Path, other, Reason));
  EXPECT_EQ(Reason, "the SSH host key " + Path + " is not a regular file");
  EXPECT_EQ(other.HostKey, nullptr);
}

TEST_F(HostKeyTest, ANewKeyIsNeverWrittenThroughALinkPlantedForIt) {
  // At the names a writer beside the key would take, a link is not
  // followed: the key is made in a file of its own or not at all.
  const std::string target = (Dir.Path / "target").string();
  // LoadHostKey runs in this same process, so a name made from its pid would match these.
  const std::string pid = std::to_string(getpid());
  for (const std::string& name : {".ssh_host_key.new-" + pid, "ssh_host_key.tmp-" + pid})
    fs::create_symlink(target, Dir.Path / name);
  EXPECT_FALSE(LoadHostKey(Path, Keys, Reason));
  // The links dangle, so a write that followed one would have created the target.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(Path));
}

TEST_F(HostKeyTest, TheKeysHandedToASessionReadBackAsTheyWere) {
  ASSERT_TRUE(LoadHostKey(Path, Keys, Reason)) << Reason;
  ssh_key caller = nullptr;
  ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &caller), SSH_OK);
  // Keys owns the caller's key from here, and the fixture's destructor frees it.
  Keys.Allowed.push_back(caller);
  Keys.AnyCaller = false;
  const int fd = ShareKeys(Keys, Reason);
  ASSERT_GE(fd, 0) << Reason;
  // ShareKeys leaves the shared offset at the file's end, so both readings depend on
  // ReadSharedKeys giving its own positions.
  for (int reading = 0; reading < 2; ++reading) {  // each session reads from the start
    SshKeys read;
    ASSERT_TRUE(ReadSharedKeys(fd, read, Reason)) << Reason;
    EXPECT_FALSE(read.AnyCaller);
    EXPECT_EQ(ssh_key_cmp(read.HostKey, Keys.HostKey, SSH_KEY_CMP_PRIVATE), 0);
    ASSERT_EQ(read.Allowed.size(), 1u);
    EXPECT_TRUE(KeyAllowed(read, caller));
    FreeKeys(read);
  }
  EXPECT_LT(write(fd, "x", 1), 0);  // sealed
  close(fd);
  SshKeys none;
  EXPECT_FALSE(ReadSharedKeysText("keys\n", none, Reason));
  // Forty bytes stop short of the host key's end line, so the text is refused before a key is
  // imported.
  EXPECT_FALSE(ReadSharedKeysText(SharedKeysText(Keys).substr(0, 40), none, Reason));
  FreeKeys(none);
}

}  // namespace
}  // namespace ssh_front

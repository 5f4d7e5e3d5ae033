#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "pc/dos_file.h"
#include "pc/dos_test_dir.h"

namespace pc {
namespace {

constexpr uid_t OtherUser = 4242;   // stands for the BBS's user
constexpr gid_t SharedGroup = 4343;  // the group the BBS shares its files through
constexpr uid_t DoorUser = 65534;    // the door's own user, not root

class ReplaceFileTest : public DosDirTest {
 protected:
  struct stat Stat(std::string_view name) const {
    struct stat st {};
    lstat(Host(name).c_str(), &st);
    return st;
  }
  // Replaces the file from a child process running as DoorUser (in
  // SharedGroup); answers its DOS error, or -1 when the child failed.
  int ReplaceAsDoorUser(std::string_view name, std::string_view bytes) {
    pid_t child = fork();
    if (child == 0) {
      gid_t groups[] = {SharedGroup};
      if (setgroups(1, groups) != 0 || setgid(SharedGroup) != 0 || setuid(DoorUser) != 0) _exit(255);
      _exit(ReplaceFileContents(Host(name), bytes));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
  }
  void NeedRoot() {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    chmod(Dir.c_str(), 0755);
  }
};

TEST_F(ReplaceFileTest, ReplacesThroughATemporaryFileKeepingOwnerGroupAndMode) {
  Put("door.1", "OLDOLDOL");
  chmod(Host("door.1").c_str(), 0640);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(Host("door.1").c_str(), OtherUser, SharedGroup), 0);
  }
  const ino_t before = Stat("door.1").st_ino;
  ASSERT_EQ(WriteWholeFile("D:\\DOOR.1", "NEW1"), 0);
  EXPECT_EQ(Get("door.1"), "NEW1");
  EXPECT_NE(Stat("door.1").st_ino, before);  // renamed over, not written in place
  EXPECT_EQ(Mode("door.1"), 0640u);
  if (geteuid() == 0) {
    EXPECT_EQ(Stat("door.1").st_uid, OtherUser);
    EXPECT_EQ(Stat("door.1").st_gid, SharedGroup);
  }
  EXPECT_EQ(EntryCount(), 1u);

  mode_t old = umask(027);
  EXPECT_EQ(WriteWholeFile("D:\\FRESH.1", "NEW2"), 0);
  umask(old);
  EXPECT_EQ(Get("FRESH.1"), "NEW2");
  EXPECT_EQ(Mode("FRESH.1"), 0640u);
}

TEST_F(ReplaceFileTest, AFailedWriteKeepsTheOldFile) {
  Put("DOOR.1", "OLDOLDOLOLDOLDOL");
  {
    FileSizeLimit limit(8);
    EXPECT_EQ(WriteWholeFile("D:\\DOOR.1", "NEW1NEW2NEW3"), DiskWriteFault);
  }
  EXPECT_EQ(Get("DOOR.1"), "OLDOLDOLOLDOLDOL");
  EXPECT_EQ(EntryCount(), 1u);
  chmod(Host("DOOR.1").c_str(), 0444);
  EXPECT_EQ(WriteWholeFile("D:\\DOOR.1", "NEW1"), AccessDenied);
  EXPECT_EQ(WriteWholeFile("D:\\NOWHERE\\DOOR.1", "NEW1"), PathNotFound);
}

// The link stays a link and its target gets the bytes, also through a
// chain of relative links into another directory.
TEST_F(ReplaceFileTest, ALinkIsWrittenThroughToItsTarget) {
  std::filesystem::create_directories(Host("data"));
  Put("data/real.1", "OLDOLDOL");
  chmod(Host("data/real.1").c_str(), 0604);
  std::filesystem::create_symlink("data/real.1", Host("hop.1"));
  std::filesystem::create_symlink("hop.1", Host("DOOR.1"));
  ASSERT_EQ(WriteWholeFile("D:\\DOOR.1", "NEW1"), 0);
  EXPECT_TRUE(S_ISLNK(Stat("DOOR.1").st_mode));
  EXPECT_TRUE(S_ISLNK(Stat("hop.1").st_mode));
  EXPECT_EQ(Get("data/real.1"), "NEW1");
  EXPECT_EQ(Mode("data/real.1"), 0604u);
  EXPECT_EQ(EntryCount(), 3u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("data")), {}), 1);

  std::filesystem::create_symlink("LOOP.1", Host("LOOP.1"));
  EXPECT_EQ(WriteWholeFile("D:\\LOOP.1", "NEW1"), PathNotFound);
}

TEST_F(ReplaceFileTest, AFileWithASecondNameIsRewrittenInPlace) {
  Put("DOOR.1", "OLDOLDOLOLDOL");
  std::filesystem::create_hard_link(Host("DOOR.1"), Host("COPY.1"));
  ASSERT_EQ(WriteWholeFile("D:\\DOOR.1", "NEW1"), 0);
  EXPECT_EQ(Get("COPY.1"), "NEW1");  // cut to the new length
  EXPECT_EQ(Get("DOOR.1"), "NEW1");
}

TEST_F(ReplaceFileTest, ADirectoryTheDoorMayNotWriteGetsTheBytesInPlace) {
  NeedRoot();
  if (IsSkipped()) return;
  Put("DOOR.1", "OLDOLDOL");
  ASSERT_EQ(chown(Host("DOOR.1").c_str(), DoorUser, SharedGroup), 0);  // the directory stays root's 0755
  const ino_t before = Stat("DOOR.1").st_ino;
  EXPECT_EQ(ReplaceAsDoorUser("DOOR.1", "NEW1NEW2"), 0);
  EXPECT_EQ(Get("DOOR.1"), "NEW1NEW2");
  EXPECT_EQ(Stat("DOOR.1").st_ino, before);
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(ReplaceFileTest, AFileOfAnotherUserSharedThroughItsGroupKeepsItsOwner) {
  NeedRoot();
  if (IsSkipped()) return;
  chmod(Dir.c_str(), 0777);
  Put("DOOR.1", "OLDOLDOL");
  ASSERT_EQ(chown(Host("DOOR.1").c_str(), OtherUser, SharedGroup), 0);
  chmod(Host("DOOR.1").c_str(), 0660);
  EXPECT_EQ(ReplaceAsDoorUser("DOOR.1", "NEW1NEW2"), 0);
  EXPECT_EQ(Get("DOOR.1"), "NEW1NEW2");
  EXPECT_EQ(Stat("DOOR.1").st_uid, OtherUser);
  EXPECT_EQ(Stat("DOOR.1").st_gid, SharedGroup);
  EXPECT_EQ(Mode("DOOR.1"), 0660u);
  EXPECT_EQ(EntryCount(), 1u);  // the refused temporary file is gone
}

// Links another user made, in a directory others can write: no write of the
// door goes through them, whichever way it opens the file.
TEST_F(ReplaceFileTest, NoWriteFollowsALinkAnotherUserPlanted) {
  NeedRoot();
  if (IsSkipped()) return;
  chmod(Dir.c_str(), 01777);
  Put("victim", "SECRET");
  auto plant = [&](const char* name) {
    std::filesystem::create_symlink(Host("victim"), Host(name));
    ASSERT_EQ(lchown(Host(name).c_str(), OtherUser, OtherUser), 0);
  };
  for (const char* name : {"SXDOOR.1", "HEADERS.DAT", "CAPTURE.TXT", "00000001.msg", "KEPT.msg"}) plant(name);
  EXPECT_EQ(WriteWholeFile("D:\\SXDOOR.1", "NEW1"), AccessDenied);
  RecordFile records;
  EXPECT_EQ(OpenOrCreateRecordFile(records, "D:\\HEADERS.DAT", 4), AccessDenied);
  EXPECT_EQ(OpenRecordFile(records, "D:\\HEADERS.DAT", 4), AccessDenied);
  TextFile text;
  EXPECT_EQ(CreateText(text, "D:\\CAPTURE.TXT"), AccessDenied);
  EXPECT_EQ(AppendText(text, "D:\\CAPTURE.TXT"), AccessDenied);
  // A new file is made beside the link: neither followed nor replaced.
  EXPECT_EQ(WriteNewFile("D:\\KEPT.msg", "NEW2"), FileAlreadyExists);
  EXPECT_EQ(WriteNewFile("D:\\00000001.msg", "NEW3"), FileAlreadyExists);
  EXPECT_TRUE(S_ISLNK(Stat("00000001.msg").st_mode));
  EXPECT_EQ(Get("victim"), "SECRET");
  EXPECT_EQ(DescribeFileFailure(LastFileFailure()).find("cannot follow " + Host("")), 0u);
  // A link of the directory's own owner is the BBS's: written through.
  std::filesystem::create_directory(Host("bbs"));
  ASSERT_EQ(chown(Host("bbs").c_str(), OtherUser, OtherUser), 0);
  Put("door.sys", "OLD");
  std::filesystem::create_symlink(Host("door.sys"), Host("bbs/DOOR.SYS"));
  ASSERT_EQ(lchown(Host("bbs/DOOR.SYS").c_str(), OtherUser, OtherUser), 0);
  EXPECT_EQ(ReplaceFileContents(Host("bbs/DOOR.SYS"), "NEW"), 0);
  EXPECT_EQ(Get("door.sys"), "NEW");
  // Reading through such a link is still allowed: nothing is written.
  EXPECT_EQ(OpenRecordFile(records, "D:\\HEADERS.DAT", 4, 0), 0);
  EXPECT_EQ(CloseRecordFile(records), 0);
}

TEST_F(ReplaceFileTest, LeftoverTemporariesOfThatFileAloneAreRemoved) {
  Put("SXDOOR.1", "DOOR");
  for (const char* name : {".SXDOOR.1.tmp-123", ".SXDOOR.1.tmp-99999", ".SXDOOR.2.tmp-123", ".SXDOOR.11.tmp-5",
                           ".SXDOOR.1.tmp-", ".SXDOOR.1.tmp-12x", "SXDOOR.1.tmp-7", "OTHER"})
    Put(name, "x");
  RemoveLeftoverTemporaries("D:\\SXDOOR.1");
  for (const char* gone : {".SXDOOR.1.tmp-123", ".SXDOOR.1.tmp-99999"}) EXPECT_FALSE(Exists(gone)) << gone;
  for (const char* kept : {"SXDOOR.1", ".SXDOOR.2.tmp-123", ".SXDOOR.11.tmp-5", ".SXDOOR.1.tmp-",
                           ".SXDOOR.1.tmp-12x", "SXDOOR.1.tmp-7", "OTHER"})
    EXPECT_TRUE(Exists(kept)) << kept;
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST_F(ReplaceFileTest, LeftoverTextTemporariesOfTheAreaAreRemoved) {
  const char* gone[] = {".00000001.msg.tmp-123", ".000000012.msg.tmp-9"};
  const char* kept[] = {"00000001.msg", ".00000001.msg.tmp-", ".0000001.msg.tmp-5", ".00000001.msg.tmp-x",
                        ".HEADERS.DAT.tmp-5", ".0000000a.msg.tmp-5"};
  for (const char* name : gone) Put(name, "x");
  for (const char* name : kept) Put(name, "x");
  RemoveLeftoverTextTemporaries("D:\\");
  for (const char* name : gone) EXPECT_FALSE(Exists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(Exists(name)) << name;
}


// From now on in this process renameat2 with RENAME_NOREPLACE answers EINVAL,
// as a FUSE client's does; with `noLinks` link and linkat answer EPERM too,
// as on a filesystem without hard links. False when the kernel refused the
// filter.
bool RefuseNoReplaceRename(bool noLinks) {
  auto load = [](uint32_t offset) { return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); };
  auto jumpIfEqual = [](uint32_t value, uint8_t skipUnlessEqual) {
    return sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, skipUnlessEqual);
  };
  auto answer = [](uint32_t action) { return sock_filter BPF_STMT(BPF_RET | BPF_K, action); };
  std::vector<sock_filter> filter = {load(offsetof(seccomp_data, nr))};
  if (noLinks) {
#ifdef __NR_link
    filter.push_back(jumpIfEqual(__NR_link, 1));
    filter.push_back(answer(SECCOMP_RET_ERRNO | EPERM));
#endif
    filter.push_back(jumpIfEqual(__NR_linkat, 1));
    filter.push_back(answer(SECCOMP_RET_ERRNO | EPERM));
  }
  filter.push_back(jumpIfEqual(__NR_renameat2, 3));
  filter.push_back(load(offsetof(seccomp_data, args[4])));  // the flags' low half
  filter.push_back(sock_filter BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_NOREPLACE, 0, 1));
  filter.push_back(answer(SECCOMP_RET_ERRNO | EINVAL));
  filter.push_back(answer(SECCOMP_RET_ALLOW));
  sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the filesystem has no RENAME_NOREPLACE (and even no hard links), a
// new file still gets its name whole and only where the name is free.
TEST_F(ReplaceFileTest, ANewFileNeedsNoRenameWithoutReplacing) {
  for (const bool noLinks : {false, true}) {
    SCOPED_TRACE(noLinks ? "no hard links either" : "no RENAME_NOREPLACE");
    std::filesystem::remove(Host("NEW.msg"));
    std::filesystem::remove(Host("TAKEN.msg"));
    Put("TAKEN.msg", "OLD");
    const pid_t child = fork();
    if (child == 0) {
      if (!RefuseNoReplaceRename(noLinks)) _exit(10);
      if (renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_NOREPLACE) == 0 || errno != EINVAL) _exit(11);
      if (noLinks && (link("a", "b") == 0 || errno != EPERM)) _exit(12);
      if (WriteNewFile("D:\\NEW.msg", "WHOLE") != 0) _exit(13);
      _exit(WriteNewFile("D:\\TAKEN.msg", "NEW") == FileAlreadyExists ? 0 : 14);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Get("NEW.msg"), "WHOLE");
    EXPECT_EQ(Get("TAKEN.msg"), "OLD");
    struct stat st = Stat("NEW.msg");
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(EntryCount(), 2u);  // no temporary file left
  }
}

}  // namespace
}  // namespace pc

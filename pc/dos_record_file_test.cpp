/*
 * Runs record files through their life on real host files: create, write, seek, read, truncate,
 * lock and close, with the DOS error expected where a step must fail. Records are 4 bytes long, so
 * contents can be written and compared as short texts. Small helpers in the fixture check the
 * answer of a call and hand back its value, while the host side plants files beforehand and reads
 * them after the close. The lock tests need a second holder: one forks a process that boots on a
 * real clock, the other opens the file twice and measures the wait on a fake clock.
 */
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "pc/dos_file.h"
#include "pc/dos_test_dir.h"
#include "pc/testing/lock_wait.h"

namespace pc {
namespace {

class DosRecordFileTest : public DosDirTest {
 protected:
  // Reads the next 4-byte record as text (whatever it holds after an error).
  std::string Next(RecordFile& f, int expected = 0) {
    // The dots show which bytes a short read did not reach: with only BB left in the file the
    // result is "BB..". The fifth byte is the terminating zero, which a 4-byte read leaves alone.
    char record[5] = "....";
    EXPECT_EQ(ReadRecord(f, record), expected);
    return record;
  }
  bool AtEnd(const RecordFile& f) {
    bool atEnd = false;
    EXPECT_EQ(AtEndOfFile(f, atEnd), 0);
    return atEnd;
  }
  int32_t Count(const RecordFile& f) {
    // No file has -1 records, so a call that failed to set the count shows in the comparison as
    // well.
    int32_t count = -1;
    EXPECT_EQ(RecordCount(f, count), 0);
    return count;
  }
};

// A program stopped with files open leaves them to the next boot (or
// PowerOff), which closes them; closing its stale record later touches
// nothing, not even a descriptor that has its number now.
TEST_F(DosRecordFileTest, FilesLeftOpenAreClosedByTheNextBoot) {
  RecordFile left;
  ASSERT_EQ(CreateRecordFile(left, "D:\\LEFT.DAT", 4), 0);
  Boot(Dir);
  // The variable still carries its old number, since Boot knows nothing of it; fcntl answers -1
  // for a number that is not open.
  EXPECT_EQ(fcntl(left.Handle, F_GETFD), -1);
  int other = open(Dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(other, left.Handle);  // the lowest free number again
  EXPECT_EQ(CloseRecordFile(left), 0);
  EXPECT_NE(fcntl(other, F_GETFD), -1);
  close(other);

  RecordFile again;
  ASSERT_EQ(OpenRecordFile(again, "D:\\LEFT.DAT", 4), 0);
  PowerOff();
  EXPECT_EQ(fcntl(again.Handle, F_GETFD), -1);
}

TEST_F(DosRecordFileTest, WritesSeeksAndReadsRecords) {
  RecordFile f;
  ASSERT_EQ(CreateRecordFile(f, "D:\\R.DAT", 4), 0);
  // WriteRecord takes RecordSize bytes and no more, so the zero that ends each literal stays out
  // of the file.
  for (const char* r : {"AAAA", "BBBB", "CCCC"}) ASSERT_EQ(WriteRecord(f, r), 0);
  EXPECT_EQ(Count(f), 3);
  ASSERT_EQ(CloseRecordFile(f), 0);

  ASSERT_EQ(OpenRecordFile(f, "D:\\r.dat", 4, OpenReadWriteDenyNone), 0);
  ASSERT_EQ(SeekRecord(f, 1), 0);
  EXPECT_EQ(Next(f), "BBBB");
  EXPECT_FALSE(AtEnd(f));
  EXPECT_EQ(Next(f), "CCCC");
  EXPECT_TRUE(AtEnd(f));
  // Reading left the position at the end, where a write would append. From record 0 it replaces
  // the first four bytes and leaves the other two records as they were.
  ASSERT_EQ(SeekRecord(f, 0), 0);
  ASSERT_EQ(WriteRecord(f, "ZZZZ"), 0);
  ASSERT_EQ(CloseRecordFile(f), 0);
  EXPECT_EQ(Get("R.DAT"), "ZZZZBBBBCCCC");
}

TEST_F(DosRecordFileTest, TrailingPartialRecordIsAShortRead) {
  Put("P.DAT", "AAAABB");
  RecordFile f;
  ASSERT_EQ(OpenRecordFile(f, "D:\\P.DAT", 4), 0);
  // Six bytes hold one whole record and half of another, and 6 / 4 counts 1. The end is judged by
  // bytes instead: after the first record the position is 4, still short of 6.
  EXPECT_EQ(Count(f), 1);
  EXPECT_EQ(Next(f), "AAAA");
  EXPECT_FALSE(AtEnd(f));
  EXPECT_EQ(Next(f, ReadPastEnd), "BB..");  // what was there, the rest untouched
  EXPECT_TRUE(AtEnd(f));                    // and the position at the end
  EXPECT_EQ(Next(f, ReadPastEnd), "....");
  EXPECT_EQ(CloseRecordFile(f), 0);

  Put("EMPTY.DAT", "");
  ASSERT_EQ(OpenRecordFile(f, "D:\\EMPTY.DAT", 4), 0);
  EXPECT_TRUE(AtEnd(f));
  EXPECT_EQ(Count(f), 0);
  EXPECT_EQ(Next(f, ReadPastEnd), "....");
}

TEST_F(DosRecordFileTest, CreateEmptiesOrMakesTheFileWithTheUmaskMode) {
  // The mask belongs to the whole process, so the old one is put back at the end. With 022 a file
  // asked for as 0666 comes out as 0644, whatever mask the tests were started under.
  mode_t old = umask(022);
  Put("OLD.DAT", "previous contents");
  RecordFile f;
  ASSERT_EQ(CreateRecordFile(f, "D:\\OLD.DAT", 4), 0);
  EXPECT_EQ(Count(f), 0);
  ASSERT_EQ(CloseRecordFile(f), 0);
  EXPECT_EQ(Get("OLD.DAT"), "");

  ASSERT_EQ(CreateRecordFile(f, "D:\\New.Dat", 4), 0);
  ASSERT_EQ(CloseRecordFile(f), 0);
  // No entry matched, so the new file keeps the case written in the DOS path.
  EXPECT_TRUE(Exists("New.Dat"));
  EXPECT_EQ(Mode("New.Dat"), 0644u);
  umask(old);
}

TEST_F(DosRecordFileTest, OpenOrCreateKeepsAnExistingFile) {
  Put("H.DAT", "AAAA");
  RecordFile f;
  ASSERT_EQ(OpenOrCreateRecordFile(f, "D:\\H.DAT", 4), 0);
  EXPECT_EQ(Count(f), 1);
  ASSERT_EQ(CloseRecordFile(f), 0);
  ASSERT_EQ(OpenOrCreateRecordFile(f, "D:\\NEW.DAT", 4), 0);
  EXPECT_EQ(Count(f), 0);
  ASSERT_EQ(CloseRecordFile(f), 0);
  EXPECT_TRUE(Exists("NEW.DAT"));
}

TEST_F(DosRecordFileTest, TruncateCutsAtARecordAndMovesToTheEnd) {
  Put("T.DAT", "AAAABBBBCC");
  RecordFile f;
  ASSERT_EQ(OpenRecordFile(f, "D:\\T.DAT", 4), 0);
  // Record 1 starts at byte 4, so the ten bytes are cut to "AAAA", and the write below lands right
  // behind them.
  ASSERT_EQ(TruncateAtRecord(f, 1), 0);
  int64_t size = -1;
  EXPECT_EQ(FileByteSize(f, size), 0);
  EXPECT_EQ(size, 4);
  EXPECT_TRUE(AtEnd(f));
  ASSERT_EQ(WriteRecord(f, "DDDD"), 0);
  // A cut by bytes may fall inside a record: of the eight bytes now there, six stay, which leaves
  // "AAAADD".
  ASSERT_EQ(TruncateAtByte(f, 6), 0);
  ASSERT_EQ(CloseRecordFile(f), 0);
  EXPECT_EQ(Get("T.DAT"), "AAAADD");
}

TEST_F(DosRecordFileTest, EveryOperationOnAClosedFileGives103) {
  Put("C.DAT", "AAAA");
  RecordFile opened;
  ASSERT_EQ(OpenRecordFile(opened, "D:\\C.DAT", 4), 0);
  ASSERT_EQ(CloseRecordFile(opened), 0);
  char record[4];
  int32_t count;
  int64_t size;
  bool atEnd;
  // The variables captured here hold no value yet. That is fine only because each operation
  // answers FileNotOpen before it uses them.
  std::function<int(RecordFile&)> operations[] = {
      [&](RecordFile& f) { return RecordCount(f, count); },
      [&](RecordFile& f) { return AtEndOfFile(f, atEnd); },
      [&](RecordFile& f) { return SeekRecord(f, 0); },
      [&](RecordFile& f) { return ReadRecord(f, record); },
      [&](RecordFile& f) { return WriteRecord(f, record); },
      [&](RecordFile& f) { return TruncateAtRecord(f, 0); },
      [&](RecordFile& f) { return TruncateAtByte(f, 0); },
      [&](RecordFile& f) { return FileByteSize(f, size); },
      [&](RecordFile& f) { return LockExclusive(f); },
      [&](RecordFile& f) { return CloseRecordFile(f); },
  };
  for (auto& operation : operations) {
    // A fresh variable each round stands for a file never opened, while `opened` goes through all
    // the rounds and must still be closed after each.
    RecordFile never;
    EXPECT_EQ(operation(never), FileNotOpen);
    EXPECT_EQ(operation(opened), FileNotOpen);
  }
  // The list holds two truncations and a write, so unchanged contents show that none of them
  // reached the file.
  EXPECT_EQ(Get("C.DAT"), "AAAA");
}

TEST_F(DosRecordFileTest, ReadOnlyFileCannotBeWrittenEvenByRoot) {
  Put("RO.DAT", "AAAA");
  // The host lets root write to a file whatever its permission bits say, so under root the
  // refusals below have to come from the opener itself.
  chmod(Host("RO.DAT").c_str(), 0444);
  RecordFile f;
  EXPECT_EQ(OpenRecordFile(f, "D:\\RO.DAT", 4), AccessDenied);
  EXPECT_EQ(OpenRecordFile(f, "D:\\RO.DAT", 4, OpenReadWriteDenyNone), AccessDenied);
  EXPECT_EQ(CreateRecordFile(f, "D:\\RO.DAT", 4), AccessDenied);
  EXPECT_EQ(f.Handle, -1);
  // A refused create must not have emptied the file first, nor left another one beside it.
  EXPECT_EQ(Get("RO.DAT"), "AAAA");
  EXPECT_EQ(EntryCount(), 1u);

  ASSERT_EQ(OpenRecordFile(f, "D:\\RO.DAT", 4, 0x40), 0);  // read-only access, deny none
  EXPECT_EQ(Next(f), "AAAA");
  // The host answers EBADF for a write to a descriptor opened for reading, and AccessError turns
  // that bad handle into AccessDenied. The read from a write-only file below goes the same way.
  EXPECT_EQ(WriteRecord(f, "BBBB"), AccessDenied);  // as DOS refuses a read-only handle
  EXPECT_EQ(CloseRecordFile(f), 0);

  Put("WO.DAT", "AAAA");
  ASSERT_EQ(OpenRecordFile(f, "D:\\WO.DAT", 4, 0x01), 0);  // write-only access
  char record[4];
  EXPECT_EQ(ReadRecord(f, record), AccessDenied);
  EXPECT_EQ(CloseRecordFile(f), 0);
}

TEST_F(DosRecordFileTest, FullDiskGives101) {
  RecordFile f;
  ASSERT_EQ(CreateRecordFile(f, "D:\\FULL.DAT", 4), 0);
  {
    // A limit on the file's size plays the full disk. The first record ends at byte 4 and fits;
    // the second would end at 8, past the 6 allowed. The braces end the limit before the file is
    // closed.
    FileSizeLimit limit(6);
    EXPECT_EQ(WriteRecord(f, "AAAA"), 0);
    EXPECT_EQ(WriteRecord(f, "BBBB"), DiskWriteFault);
  }
  EXPECT_EQ(CloseRecordFile(f), 0);
}

TEST_F(DosRecordFileTest, ExclusiveLockMakesAnotherProcessWaitUntilClose) {
  Put("HEADERS.DAT", "");
  RecordFile f;
  ASSERT_EQ(OpenRecordFile(f, "D:\\HEADERS.DAT", 4), 0);
  ASSERT_EQ(LockExclusive(f), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(f.Handle);  // the parent's descriptor, so only the parent's close unlocks
    MachineConfig config;  // the lock's wait on a real clock
    config.DriveRoot['D' - 'A'] = Dir;
    // The qualified name reaches the Boot that takes a configuration; plain Boot would find the
    // fixture's own.
    pc::Boot(config);
    RecordFile g;
    int32_t count = -1;
    // The order of the chain matters: the records are counted only once the lock is held, so the
    // count shows what the parent wrote before it let go.
    bool ok = OpenRecordFile(g, "D:\\HEADERS.DAT", 4) == 0 && LockExclusive(g) == 0 &&
              RecordCount(g, count) == 0;
    // One byte carries the result: '0' plus the count, or 'E' when a step failed.
    char answer = ok ? static_cast<char>('0' + count) : 'E';
    // _exit ends the child at once, without the fixture's teardown or the exit handlers it
    // inherited from the test program.
    _exit(write(report[1], &answer, 1) == 1 ? 0 : 1);
  }
  // With the parent's copy of the writing end closed, the read below ends if the child dies
  // without an answer; otherwise it would wait for ever.
  close(report[1]);
  usleep(200000);  // the other process tries meanwhile
  ASSERT_EQ(WriteRecord(f, "AAAA"), 0);  // written while the other process waits
  ASSERT_EQ(CloseRecordFile(f), 0);
  char answer = 0;
  EXPECT_EQ(read(report[0], &answer, 1), 1);
  EXPECT_EQ(answer, '1');  // it counted only after our record was in
  int status;
  waitpid(child, &status, 0);
  close(report[0]);
}

// A reader's shared lock, taken through a read-only open, holds the wait
// for its bound only; the failure names the file.
TEST_F(DosRecordFileTest, ALockHeldByAnotherOpenerEndsTheWaitAtItsBound) {
  Put("HEADERS.DAT", "");
  // A flock lock belongs to the open file description, not to the process, so this separate open
  // conflicts with `f` although both are in one program.
  int reader = open(Host("HEADERS.DAT").c_str(), O_RDONLY);
  ASSERT_EQ(flock(reader, LOCK_SH), 0);
  RecordFile f;
  ASSERT_EQ(OpenRecordFile(f, "D:\\HEADERS.DAT", 4), 0);
  const int64_t before = testing::FakeNowMicros();
  EXPECT_EQ(LockExclusive(f, 3000), LockViolation);
  // The bound of 3000 milliseconds is 3000000 microseconds on the fake clock. The wait may not end
  // sooner, and may run over by less than 200000.
  EXPECT_GE(testing::FakeNowMicros() - before, 3000000);
  EXPECT_LT(testing::FakeNowMicros() - before, 3200000);
  EXPECT_EQ(DescribeFileFailure(LastFileFailure()), "cannot lock " + Host("HEADERS.DAT") + ": another program holds it locked");
  // A wait given up (a hang-up, a stop) ends within one retry of it.
  static int64_t giveUpAt;
  // The lambda is passed as a plain function pointer, so it can capture nothing, and the moment to
  // give up has to be static. It lies one second ahead, well inside the three allowed.
  giveUpAt = testing::FakeNowMicros() + 1000000;
  const int64_t asked = testing::FakeNowMicros();
  EXPECT_EQ(LockExclusive(f, 3000, [] { return testing::FakeNowMicros() >= giveUpAt; }), LockViolation);
  EXPECT_GE(testing::FakeNowMicros() - asked, 1000000);
  EXPECT_LT(testing::FakeNowMicros() - asked, 1100000);
  // Closing the reader's only descriptor drops its shared lock, which frees the file for the next
  // call.
  close(reader);
  EXPECT_EQ(LockExclusive(f, 3000, [] { return true; }), 0);  // a free lock is taken all the same
  EXPECT_EQ(CloseRecordFile(f), 0);
}

}  // namespace
}  // namespace pc

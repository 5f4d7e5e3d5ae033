/*
 * Builds small message areas in a temporary directory and checks which orders the readers return,
 * in what order and with which warnings. The fixture writes header records and texts, reads them
 * back, and folds the result into one string that the tests compare. The cases run from an intact
 * area through links, torn records and over-long texts to a reader that must wait for another
 * process's lock. The last one covers the directory of kept unfiled orders, which has its own
 * reader.
 */
#include "tools/orders/area.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pc/testing/lock_wait.h"
#include "pc/testing/temp_dir.h"
#include "tools/orders/testing.h"

namespace orders {

namespace {

class AreaTest : public ::testing::Test {
 protected:
  // Declared before `Dir`, which is initialised from it; members are set up in declaration order.
  pc::testing::TempDir Temp{"orders"};
  std::string Dir = Temp.Path.string();

  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // anything reads it. An existing file is truncated in place, not replaced, which the lock test
  // relies on: the lock stays on the same HEADERS.DAT.
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(Dir + "/" + name, std::ios::binary) << content;
  }
  // Headers for numbers 1..n, each with its text, in HEADERS.DAT.
  void File(int n) const {
    std::string headers;
    for (int i = 1; i <= n; ++i) {
      headers += HeaderRecord("Artist " + std::to_string(i), "Demo Caller", "12/22/26 20:15", i);
      char name[16];
      std::snprintf(name, sizeof name, "%08d.msg", i);
      Put(name, MessageText({"order " + std::to_string(i)}));
    }
    Put("HEADERS.DAT", headers);
  }
  AreaReading Read(AreaQuery query = {}) const {
    AreaReading reading;
    EXPECT_TRUE(ReadArea(Dir, query, reading)) << reading.Error;
    return reading;
  }
  // The directory's names and sizes, to show nothing was changed.
  std::string Listing() const {
    std::string out;
    for (auto& e : std::filesystem::directory_iterator(Dir))
      out += e.path().filename().string() + ":" + std::to_string(e.file_size()) + " ";
    return out;
  }
};

// One word per order, with a suffix for each missing half: "2-text" is order 2 with a header but
// no text, "9-header" a text that no header names.
std::string Numbers(const AreaReading& reading) {
  std::string out;
  for (const Order& o : reading.Orders)
    out += std::to_string(o.Number) + (o.HasHeader ? "" : "-header") + (o.HasText ? "" : "-text") + " ";
  return out;
}

TEST_F(AreaTest, OrdersInNumberOrderWithTheirTexts) {
  File(3);
  std::string before = Listing();
  AreaReading reading = Read();
  EXPECT_EQ(Numbers(reading), "1 2 3 ");
  EXPECT_EQ(reading.WholeRecords, 3);
  EXPECT_EQ(reading.Orders[1].To, "Artist 2");
  EXPECT_EQ(FirstDescriptionLine(reading.Orders[2]), "order 3");
  EXPECT_EQ(reading.Orders[2].File, "00000003.msg");
  EXPECT_TRUE(OrderWarnings(reading.Orders[0]).empty());
  EXPECT_EQ(Listing(), before);

  AreaQuery later;
  // Counts from 0, so 2 skips orders 1 and 2. Their texts do not turn up as lone ones, because
  // every header is still scanned first to mark the numbers in use.
  later.FromRecord = 2;
  EXPECT_EQ(Numbers(Read(later)), "3 ");
  later.Texts = false;  // as when following: only the new records are read
  EXPECT_EQ(Numbers(Read(later)), "3 ");
  EXPECT_EQ(Read(later).WholeRecords, 3);
  // A start past the end gives no orders and no error, while the record count still comes from the
  // file's size, so a follower can notice that the file shrank.
  later.FromRecord = 5;  // HEADERS.DAT became shorter
  EXPECT_EQ(Numbers(Read(later)), "");
  EXPECT_EQ(Read(later).WholeRecords, 3);
}

TEST(FollowedOrders, WaitForTheirTextsUntilALaterOneHasIts) {
  struct Case {
    std::vector<bool> HaveText;
    // The last text decides: {false, true, false} gives 2, since order 2 has its text and order 1
    // is released with it, while order 3 keeps waiting.
    size_t Ready;
  } cases[] = {{{}, 0}, {{true, true}, 2}, {{true, false}, 1}, {{false}, 0}, {{false, true}, 2}, {{false, true, false}, 2}};
  for (const Case& c : cases) {
    std::vector<Order> orders(c.HaveText.size());
    for (size_t i = 0; i < orders.size(); ++i) orders[i].HasText = c.HaveText[i];
    EXPECT_EQ(ReadyOrders(orders), c.Ready);
  }
}

TEST_F(AreaTest, AnAreaWithoutOrdersAndOneThatCannotBeRead) {
  EXPECT_EQ(Numbers(Read()), "");
  EXPECT_TRUE(std::filesystem::is_empty(Dir));  // HEADERS.DAT is not created
  AreaReading reading;
  EXPECT_FALSE(ReadArea(Dir + "/missing", {}, reading));
  EXPECT_EQ(reading.Error, "cannot read the message area " + Dir + "/missing: No such file or directory");
  // A directory opens read-only without an error, so it is the check for a regular file that
  // refuses it.
  std::filesystem::create_directory(Dir + "/HEADERS.DAT");
  EXPECT_FALSE(ReadArea(Dir, {}, reading));
  EXPECT_NE(reading.Error.find("HEADERS.DAT"), std::string::npos);
}

// A text that is a link (to a file the reader may read, which the area
// should not hold) is warned about and left out, with a header or without.
TEST_F(AreaTest, LinkedTextsAreLeftOutWithAWarning) {
  File(2);
  Put("secret", "not an order");
  std::filesystem::remove(Dir + "/00000002.msg");
  std::filesystem::create_symlink(Dir + "/secret", Dir + "/00000002.msg");
  // Number 7 has no header, so no order is left to carry its warning and it goes to the reading's
  // own list.
  std::filesystem::create_symlink(Dir + "/secret", Dir + "/00000007.msg");
  AreaReading reading = Read();
  EXPECT_EQ(Numbers(reading), "1 2-text ");
  EXPECT_EQ(OrderWarnings(reading.Orders[1]),
            (std::vector<std::string>{"00000002.msg: a link, not a file of the area; left out",
                                      "order 2: 00000002.msg has no text"}));
  EXPECT_EQ(reading.Warnings, std::vector<std::string>{"00000007.msg: a link, not a file of the area; left out"});
  std::filesystem::rename(Dir + "/HEADERS.DAT", Dir + "/real.dat");
  std::filesystem::create_symlink(Dir + "/real.dat", Dir + "/HEADERS.DAT");
  EXPECT_FALSE(ReadArea(Dir, {}, reading));
  EXPECT_EQ(reading.Error, "cannot read " + Dir + "/HEADERS.DAT: a link, not a file of the area");
}

// Orders come one at a time in number order, past several chunks of records.
TEST_F(AreaTest, OrdersComeOneAtATimeAcrossChunks) {
  // More than two chunks of 1024 records: 1024, 1024 and 452, the torn piece being read with the
  // last.
  constexpr int Count = 2500;
  std::string headers;
  for (int i = 1; i <= Count; ++i) headers += HeaderRecord("A", "B", "", i);
  Put("HEADERS.DAT", headers + "torn");
  Put("00001500.msg", MessageText({"one text"}));
  Put("00009999.msg", MessageText({"lone"}));
  std::vector<int32_t> numbers;
  AreaReading reading;
  ASSERT_TRUE(ForEachOrder(
      Dir, {}, [&](const Order& order) { numbers.push_back(order.Number); }, [](const std::string&) {}, reading));
  // The 2500 whole records, the torn one read as 2501, and the lone text 9999. Text 1500 has a
  // header and adds none.
  ASSERT_EQ(numbers.size(), Count + 2u);
  for (int i = 0; i < Count + 1; ++i) EXPECT_EQ(numbers[i], i + 1) << i;
  EXPECT_EQ(numbers.back(), 9999);
  EXPECT_EQ(reading.WholeRecords, Count);
  EXPECT_TRUE(reading.Orders.empty());
  // The new records only, from the torn one on and past it.
  for (const auto& [from, orders] : {std::pair{Count, 1u}, std::pair{Count + 1, 0u}}) {
    AreaQuery newOnly;
    newOnly.Texts = false;
    // Record 2500, counting from 0, is the torn piece, so starting there gives one order; starting
    // at 2501 gives none.
    newOnly.FromRecord = from;
    EXPECT_EQ(Read(newOnly).Orders.size(), orders) << from;
  }
}

TEST_F(AreaTest, DamagedAreasAreReadWithWarnings) {
  File(4);
  std::filesystem::remove(Dir + "/00000002.msg");  // a header without its text
  Put("00000009.msg", MessageText({"lone"}));     // a text without its header
  Put("00000003.MSG", MessageText({"upper"}));    // found whatever its case
  std::filesystem::remove(Dir + "/00000003.msg");
  // The fourth record has number 0 and takes its place, 4, so it finds the text 00000004.msg. The
  // ten bytes after it become record 5.
  std::string headers = HeaderRecord("A", "B", "", 1) + HeaderRecord("A", "B", "", 2) +
                        HeaderRecord("A", "B", "", 3) + HeaderRecord("A", "B", "", 0) + "torn piece";
  Put("headers.dat", headers);  // found whatever its case
  std::filesystem::remove(Dir + "/HEADERS.DAT");
  AreaReading reading = Read();
  // The torn record counts as a header, hence "5-text" without "-header"; only the lone text 9
  // lacks one.
  EXPECT_EQ(Numbers(reading), "1 2-text 3 4 5-text 9-header ");
  EXPECT_EQ(FirstDescriptionLine(reading.Orders[2]), "upper");
  EXPECT_EQ(OrderWarnings(reading.Orders[1]), std::vector<std::string>{"order 2: 00000002.msg has no text"});
  EXPECT_EQ(OrderWarnings(reading.Orders[3]),
            std::vector<std::string>{"HEADERS.DAT record 4 has no message number (0); read as 4"});
  EXPECT_EQ(OrderWarnings(reading.Orders[4]),
            (std::vector<std::string>{"HEADERS.DAT record 5 is torn: only 10 of its 150 bytes are there",
                                      "order 5: 00000005.msg has no text"}));
  EXPECT_EQ(OrderWarnings(reading.Orders[5]), std::vector<std::string>{"order 9: 00000009.msg has no header"});

  // While following, a text past the last record may still get its header,
  // and a torn record its whole bytes.
  AreaQuery follow;
  // Text 9 lies beyond the four whole records, so it is held back.
  follow.LaterTexts = false;
  follow.TornRecord = false;
  EXPECT_EQ(Numbers(Read(follow)), "1 2-text 3 4 ");
}

TEST_F(AreaTest, ALongTextIsCutWithAWarning) {
  File(1);
  // Without a line break the kept part is a single line of exactly `TextLimit` characters.
  Put("00000001.msg", std::string(TextLimit + 10, 'x'));
  AreaReading reading = Read();
  ASSERT_EQ(reading.Orders[0].Lines.size(), 1u);
  EXPECT_EQ(reading.Orders[0].Lines[0].size(), TextLimit);
  EXPECT_EQ(OrderWarnings(reading.Orders[0]).size(), 1u);
}

TEST_F(AreaTest, ReadingWaitsForADoorThatHoldsTheLock) {
  File(1);
  // A flock belongs to the open file description, so the reader's own open of the same file
  // conflicts with this one.
  int fd = ::open((Dir + "/HEADERS.DAT").c_str(), O_RDWR);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t reader = fork();
  // The child inherits a descriptor sharing the parent's lock. It leaves through _exit, so it
  // neither runs the remaining tests nor removes the temporary directory the parent still uses.
  if (reader == 0) {
    ::close(fd);  // the parent's descriptor: only the parent lets go
    AreaReading reading;
    bool ok = ReadArea(Dir, {}, reading);
    char count = static_cast<char>(reading.Orders.size());
    _exit(ok && write(ready[1], &count, 1) == 1 ? 0 : 1);
  }
  ::close(ready[1]);
  // Nothing is changed until the child is seen blocked; otherwise it might read afterwards without
  // ever having waited.
  EXPECT_TRUE(pc::testing::SeenWaitingForLock(reader));
  // The door files order 2 while the reader waits, then lets go.
  Put("HEADERS.DAT", HeaderRecord("A", "B", "", 1) + HeaderRecord("A", "B", "", 2));
  // Both halves of order 2 are written before the unlock. The reader takes the file size and the
  // listing only once it has the lock, so it must count 2.
  Put("00000002.msg", MessageText({"two"}));
  ASSERT_EQ(flock(fd, LOCK_UN), 0);
  char count = 0;
  // The parent has closed its write end, so a child that dies early gives end of file here instead
  // of a hang.
  EXPECT_EQ(read(ready[0], &count, 1), 1);
  EXPECT_EQ(count, 2);
  int status;
  waitpid(reader, &status, 0);
  EXPECT_EQ(status, 0);
  ::close(fd);
  ::close(ready[0]);
}

TEST_F(AreaTest, KeptUnfiledOrdersInNameOrder) {
  // Kept headers carry number 0; the reader numbers the orders by their place among the sorted
  // names.
  Put("unfiled-20261222-201500-n2-1.hdr", HeaderRecord("Marrow", "Demo Caller", "12/22/26 20:15", 0));
  Put("unfiled-20261222-201500-n2-1.msg", MessageText({"kept one"}));
  Put("unfiled-20261222-201400-n1-1.hdr", HeaderRecord("Vexel", "Demo Caller", "12/22/26 20:14", 0));
  Put("unfiled-20261222-201400-n1-1.msg", MessageText({"kept first"}));
  Put("unfiled-20261222-201600-n1-1.msg", MessageText({"text only"}));
  Put("unfiled-20261222-201700-n1-1.hdr", HeaderRecord("Dask", "D", "", 0).substr(0, 100));
  Put("00000001.msg", "not a kept order");
  AreaReading reading;
  ASSERT_TRUE(ReadUnfiled(Dir, reading));
  // Sorted by name, the 201400 order comes first although it was written second. The torn header
  // again counts as present, and 00000001.msg lacks the prefix and is passed over.
  EXPECT_EQ(Numbers(reading), "1 2 3-header 4-text ");
  EXPECT_EQ(reading.Orders[0].To, "Vexel");
  EXPECT_EQ(FirstDescriptionLine(reading.Orders[1]), "kept one");
  EXPECT_EQ(reading.Orders[1].File, "unfiled-20261222-201500-n2-1");
  EXPECT_EQ(OrderWarnings(reading.Orders[3]),
            (std::vector<std::string>{"unfiled-20261222-201700-n1-1.hdr is torn: only 100 of its 150 bytes are there",
                                      "order 4: unfiled-20261222-201700-n1-1 has no text"}));
  EXPECT_FALSE(ReadUnfiled(Dir + "/missing", reading));
}

}  // namespace

}  // namespace orders

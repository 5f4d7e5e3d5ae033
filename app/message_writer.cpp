// Files one order for one recipient: the message text in a file named after
// its number, then its header record appended to the area's HEADERS.DAT.
//
// Other nodes, and on a shared filesystem other hosts, file into the same
// area. The door holds an exclusive lock on HEADERS.DAT from counting its
// records until the header is in, so two doors never take the same number.
// The number follows the records read under the lock (and the last one's
// number). The text is written whole (a temporary file given its name only
// where that name is free) before its header goes in, so a kill at any
// moment leaves no message or a whole one, and no text is ever written over:
// a name already taken (a leftover of a kill between text and header, or
// another host's text whose header a stale view hides) is passed over for the
// next number. Nothing is cut from HEADERS.DAT but what this door appended,
// under the lock, past the size it read under that lock. Every recipient's
// message that cannot be filed is kept unfiled before the door stops.
#include "app/message_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "app/filing_limits.h"
#include "app/order_config.h"
#include "app/order_description.h"
#include "app/order_filed.h"
#include "app/unfiled_order.h"
#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/dos_path.h"
#include "pc/log.h"
#include "pc/program.h"
#include "term/coded_writer.h"
#include "term/keys.h"

namespace {

// One header buffer for the whole run: the bytes behind each string keep the
// remains of longer earlier values, which readers ignore.
MessageHeader Header;

// Numbers passed over for texts already there, in one filing.
constexpr int MaxTakenNumbers = 16;

std::string MessageText() {
  std::string text;
  auto line = [&text](const std::string& s) { text += s + "\r\n"; };
  line("@X03Tessarin @X07by @X09Halvek@X01/@X09ZUNT!@X07");
  line("");
  line(CallerInfo.UserName.Text() + " Have an @X03ASCII Request@X07 for you!");
  line(std::string(59, '-'));
  line("");
  for (int i = 1; i <= 5; ++i) line(Description[i]);
  line("");
  line("");
  return text;
}

// The lock wait ends early once the caller has hung up or the host is to
// stop the door: the order is then kept at once.
bool LockWaitGivenUp() { return pc::StopDeferred() || CallerGone(); }

int LockArea(pc::RecordFile& headers) {
  const int32_t seconds = LockWaitSeconds();
  const int error = pc::LockExclusive(headers, static_cast<uint32_t>(seconds) * 1000, LockWaitGivenUp);
  if (error != pc::LockViolation) return error;
  const std::string area = "HEADERS.DAT in " + pc::ShownHostPath(OrderConfig.ConfPath);
  if (pc::StopDeferred()) pc::Log(area + ": the wait for its lock ended, the door is to stop");
  else if (CallerGone()) pc::Log(area + ": the wait for its lock ended, the caller hung up");
  else pc::Log(area + " stayed locked by another program for " + std::to_string(seconds) + " s");
  return error;
}

// The strings' length bytes fit their fields: a header record, not other bytes.
bool LooksLikeHeader(const MessageHeader& h) {
  return h.ToName.Fits() && h.FromName.Fits() && h.Subject.Fits() && h.DateTime.Fits() && h.StatusText.Fits();
}

// HEADERS.DAT as read under the lock: its bytes, its whole records and the
// number the next message takes (after the record count, or after the last
// header's number where that is further on: numbers passed over).
struct AreaEnd {
  int64_t Bytes = 0;
  int32_t Records = 0;
  int32_t NextNumber = 1;
};

int ReadAreaEnd(pc::RecordFile& headers, AreaEnd& end) {
  if (int error = pc::ReadableByteSize(headers, end.Bytes)) return error;
  end.Records = static_cast<int32_t>(end.Bytes / sizeof(MessageHeader));
  end.NextNumber = end.Records + 1;
  if (end.Records == 0) return pc::DosOk;
  MessageHeader last;
  if (int error = pc::SeekRecord(headers, end.Records - 1)) return error;
  if (int error = pc::ReadRecord(headers, &last)) return error;
  const int32_t lastNumber = last.MsgNumber;
  if (LooksLikeHeader(last) && lastNumber >= end.NextNumber && lastNumber < INT32_MAX - MaxTakenNumbers)
    end.NextNumber = lastNumber + 1;
  return pc::DosOk;
}

// Writes the text as a new file at the first free number from `first`, which
// Header.MsgNumber then holds. A text already there is passed over, never
// written over; anything else at the name (a directory) refuses the filing.
int WriteTextAtFreeNumber(int32_t first, const std::string& text) {
  for (int passed = 0; passed < MaxTakenNumbers; ++passed) {
    Header.MsgNumber = first + passed;
    const std::string path = OrderConfig.ConfPath + "\\" + MessageFileName(Header.MsgNumber);
    const int error = pc::WriteNewFile(path, text);
    if (error != pc::FileAlreadyExists) return error;
    if (!pc::FileExists(path)) {
      pc::SetLastFileFailure({"create", pc::ShownHostPath(path), EEXIST, pc::AccessDenied});
      return pc::AccessDenied;
    }
    pc::Log("message " + std::to_string(Header.MsgNumber) + " in " + pc::ShownHostPath(OrderConfig.ConfPath) +
            " has a text without a header here: the number is passed over");
  }
  return pc::FileAlreadyExists;
}

// Appends the header where the records end; a write that fails cuts back out
// only what it added past the bytes read under the lock.
int AppendHeader(pc::RecordFile& headers, const AreaEnd& end) {
  int error = pc::SeekRecord(headers, end.Records);
  if (error == pc::DosOk) error = pc::WriteRecord(headers, &Header);
  if (error == pc::DosOk) return pc::DosOk;
  const pc::FileFailure failure = pc::LastFileFailure();
  int64_t now = 0;
  if (pc::FileByteSize(headers, now) == pc::DosOk && now > end.Bytes) pc::TruncateAtByte(headers, end.Bytes);
  pc::SetLastFileFailure(failure);
  return error;
}

// Files the text and then the header under the lock; answers the first DOS
// error. `filed` tells whether the header is in (a failing close after it
// still answers its error, but the order is filed).
int FileTextAndHeader(const std::string& text, bool& filed) {
  filed = false;
  pc::RecordFile headers;
  int error = pc::OpenOrCreateRecordFile(headers, OrderConfig.ConfPath + "\\HEADERS.DAT", sizeof(MessageHeader));
  if (error != pc::DosOk) return error;
  AreaEnd end;
  error = LockArea(headers);
  if (error == pc::DosOk) pc::RemoveLeftoverTextTemporaries(OrderConfig.ConfPath);
  if (error == pc::DosOk) error = ReadAreaEnd(headers, end);
  if (error == pc::DosOk) error = WriteTextAtFreeNumber(end.NextNumber, text);
  if (error == pc::DosOk) error = AppendHeader(headers, end);
  const int closed = pc::CloseRecordFile(headers);
  filed = error == pc::DosOk;
  return filed ? closed : error;
}

// Files the order for one recipient, or keeps it unfiled; answers the
// filing's DOS error (0 when filed), its failure, and whether the header is
// in or else a kept pair holds the order.
int FileOrKeep(const std::string& recipient, bool& filed, bool& kept, pc::FileFailure& failure) {
  Header.ToName.Assign(recipient);
  Header.Subject.Assign("ASCII Request");
  Header.FromName.Assign(CallerInfo.UserName.Text());
  Header.DateTime.Assign(CallerInfo.DateText.Text() + " " + CallerInfo.TimeText.Text());
  Header.Flag2 = ' ';
  Header.Flag3 = ' ';
  Header.Flag1 = '*';
  Header.StatusText.Assign("No");

  const std::string text = MessageText();
  const int error = FileTextAndHeader(text, filed);
  if (filed) {
    NoteOrderFiled(Header.MsgNumber, recipient, OrderConfig.ConfPath,
                   OrderConfig.ConfPath + "\\" + MessageFileName(Header.MsgNumber));
  }
  if (error == pc::DosOk) return pc::DosOk;
  failure = pc::LastFileFailure();
  if (!filed) {
    Header.MsgNumber = 0;
    kept = KeepUnfiled(Header, text, error);
  }
  return error;
}

}  // namespace

void ResetMessageWriter() { Header = {}; }

std::string MessageFileName(int32_t number) {
  char name[24];
  // Eight digits, as the area's readers expect; larger numbers simply grow.
  std::snprintf(name, sizeof name, "%08d.msg", static_cast<int>(number));
  return name;
}

void WriteMessages(const std::vector<std::string>& recipients) {
  int firstError = pc::DosOk;
  pc::FileFailure firstFailure;  // which the stop names
  int filed = 0, kept = 0;
  pc::BeginWholeWork();
  for (const std::string& recipient : recipients) {
    bool filedThis = false, keptThis = false;
    pc::FileFailure failure;
    const int error = FileOrKeep(recipient, filedThis, keptThis, failure);
    filed += filedThis;
    kept += keptThis;
    if (error != pc::DosOk && firstError == pc::DosOk) {
      firstError = error;
      firstFailure = failure;
    }
  }
  const int notFiled = static_cast<int>(recipients.size()) - filed;
  if (firstError != pc::DosOk && recipients.size() > 1) {
    pc::Log("order to " + std::to_string(recipients.size()) + " recipients: " + std::to_string(filed) + " filed, " +
            std::to_string(kept) + " kept unfiled, " + std::to_string(notFiled - kept) + " lost");
  }
  // What the caller sees of an order the area could not take, before the stop.
  if (notFiled > 0) {
    WriteCodedLine(kept == notFiled ? "@X05Your Order Is Kept, The SysOp Will File It!"
                                    : "@X05Your Order Could Not Be Filed!");
  }
  pc::EndWholeWork();
  if (firstError == pc::DosOk) return;
  CheckCarrier();  // a caller who hung up ends the door as a lost carrier does
  pc::SetLastFileFailure(firstFailure);
  pc::IoCheck(firstError);
}

void WriteMessage(const std::string& recipient) { WriteMessages({recipient}); }

void WarnAboutMessageArea() {
  const std::string& area = OrderConfig.ConfPath;
  int error = pc::DirectoryWritable(area);
  if (error == pc::PathNotFound) pc::Log("warning: message area " + area + " does not exist");
  else if (error != pc::DosOk) pc::Log("warning: message area " + area + " is not writable");
}

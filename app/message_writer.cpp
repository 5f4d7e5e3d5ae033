// Files one order for one recipient: the message text in a file named after
// its number, then its header record appended to the area's HEADERS.DAT.
//
// Other nodes file into the same area. The door holds an exclusive lock on
// HEADERS.DAT from counting its records until the header is in, so two nodes
// never take the same number. The text is written whole (a temporary file
// renamed into place) before its header goes in, so a kill at any moment
// leaves no message or a whole one; a header that fails half-way is cut back
// out, which cannot remove another node's header while the lock is held. A
// text at the next number is a leftover (a kill between text and header):
// the new text is renamed over it, link or file. Every recipient's message
// that cannot be filed is kept unfiled before the door stops.
#include "app/message_writer.h"

#include <cstdio>

#include "app/order_config.h"
#include "app/order_description.h"
#include "app/order_filed.h"
#include "app/unfiled_order.h"
#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/log.h"
#include "pc/program.h"

// One header buffer for the whole run: the bytes behind each string keep the
// remains of longer earlier values, which readers ignore.
static MessageHeader Header;

void ResetMessageWriter() { Header = {}; }

std::string MessageFileName(int32_t number) {
  char name[24];
  // Eight digits, as the area's readers expect; larger numbers simply grow.
  std::snprintf(name, sizeof name, "%08d.msg", static_cast<int>(number));
  return name;
}

static std::string MessageText() {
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

// Files the text and then the header under the lock; answers the first DOS
// error, with nothing of this order left in HEADERS.DAT. An orphaned text
// (of a failed header, or of a door killed before it) is replaced by the
// next filing of that number; the temporary texts of killed doors go.
static int FileOrder(const std::string& text) {
  std::string headersPath = OrderConfig.ConfPath + "\\HEADERS.DAT";
  pc::RecordFile headers;
  int error = pc::OpenOrCreateRecordFile(headers, headersPath, sizeof(MessageHeader));
  if (error != pc::DosOk) return error;
  int32_t count = 0;
  int64_t oldSize = 0;
  error = pc::LockExclusive(headers);
  if (error == pc::LockViolation)
    pc::Log("HEADERS.DAT in " + OrderConfig.ConfPath + " stayed locked by another program for " +
            std::to_string(pc::LockWaitMillis / 1000) + " s");
  if (error == pc::DosOk) pc::RemoveLeftoverTextTemporaries(OrderConfig.ConfPath);
  if (error == pc::DosOk) error = pc::RecordCount(headers, count);
  if (error == pc::DosOk) error = pc::FileByteSize(headers, oldSize);
  Header.MsgNumber = count + 1;
  if (error == pc::DosOk)
    error = pc::WriteNewFile(OrderConfig.ConfPath + "\\" + MessageFileName(Header.MsgNumber), text,
                             pc::NewFile::OverExisting);
  if (error == pc::DosOk) error = pc::SeekRecord(headers, count);
  if (error == pc::DosOk) error = pc::WriteRecord(headers, &Header);
  if (error != pc::DosOk) {
    pc::TruncateAtByte(headers, oldSize);
    pc::CloseRecordFile(headers);
    return error;
  }
  // The header is in: a failing close still stops the door, but the order
  // is filed.
  pc::IoCheck(pc::CloseRecordFile(headers));
  return pc::DosOk;
}

// Files the order for one recipient, or keeps it unfiled; answers the
// filing's DOS error (0 when filed), its failure and whether a kept pair
// holds it.
static int FileOrKeep(const std::string& recipient, bool& kept, pc::FileFailure& failure) {
  Header.ToName.Assign(recipient);
  Header.Subject.Assign("ASCII Request");
  Header.FromName.Assign(CallerInfo.UserName.Text());
  Header.DateTime.Assign(CallerInfo.DateText.Text() + " " + CallerInfo.TimeText.Text());
  Header.Flag2 = ' ';
  Header.Flag3 = ' ';
  Header.Flag1 = '*';
  Header.StatusText.Assign("No");

  const std::string text = MessageText();
  const int error = FileOrder(text);
  if (error != pc::DosOk) {
    Header.MsgNumber = 0;
    failure = pc::LastFileFailure();
    kept = KeepUnfiled(Header, text, error);
    return error;
  }
  NoteOrderFiled(Header.MsgNumber, recipient, OrderConfig.ConfPath,
                 OrderConfig.ConfPath + "\\" + MessageFileName(Header.MsgNumber));
  return pc::DosOk;
}

void WriteMessages(const std::vector<std::string>& recipients) {
  int firstError = pc::DosOk;
  pc::FileFailure firstFailure;  // which the stop names
  int filed = 0, kept = 0;
  for (const std::string& recipient : recipients) {
    bool keptThis = false;
    pc::FileFailure failure;
    const int error = FileOrKeep(recipient, keptThis, failure);
    if (error == pc::DosOk) {
      ++filed;
      continue;
    }
    kept += keptThis;
    if (firstError == pc::DosOk) {
      firstError = error;
      firstFailure = failure;
    }
  }
  if (firstError == pc::DosOk) return;
  if (recipients.size() > 1) {
    const int lost = static_cast<int>(recipients.size()) - filed - kept;
    pc::Log("order to " + std::to_string(recipients.size()) + " recipients: " + std::to_string(filed) + " filed, " +
            std::to_string(kept) + " kept unfiled, " + std::to_string(lost) + " lost");
  }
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

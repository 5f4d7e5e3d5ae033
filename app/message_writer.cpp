// Files one order for one recipient: a header record appended to the area's
// HEADERS.DAT and the message text in a file named after its number.
//
// Other nodes file into the same area. The door holds an exclusive lock on
// HEADERS.DAT from counting its records until the text file is written, so
// two nodes never take the same number, and a header whose text cannot be
// written is cut back out before the door stops: the area never holds a
// message without its text, nor loses another node's header to that cut.
#include "app/message_writer.h"

#include <cstdio>

#include "app/order_config.h"
#include "app/order_entry.h"
#include "app/order_filed.h"
#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/program.h"

// One header buffer for the whole run: the bytes behind each string keep the
// remains of longer earlier values, which readers ignore.
static MessageHeader Header;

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

// Creates the text file and writes it; answers the first DOS error.
static int WriteMessageText(const std::string& path) {
  pc::TextFile text;
  int error = pc::CreateText(text, path);
  if (error != pc::DosOk) return error;
  error = pc::WriteText(text, MessageText());
  int closeError = pc::CloseText(text);
  return error != pc::DosOk ? error : closeError;
}

void WriteMessage(const std::string& recipient) {
  Header.ToName.Assign(recipient);
  Header.Subject.Assign("ASCII Request");
  Header.FromName.Assign(CallerInfo.UserName.Text());
  Header.DateTime.Assign(CallerInfo.DateText.Text() + " " + CallerInfo.TimeText.Text());
  Header.Flag2 = ' ';
  Header.Flag3 = ' ';
  Header.Flag1 = '*';
  Header.StatusText.Assign("No");

  std::string headersPath = OrderConfig.ConfPath + "\\HEADERS.DAT";
  pc::RecordFile headers;
  pc::IoCheck(pc::OpenOrCreateRecordFile(headers, headersPath, sizeof(MessageHeader)));
  pc::IoCheck(pc::LockExclusive(headers));

  int32_t count;
  int64_t oldSize;
  pc::IoCheck(pc::RecordCount(headers, count));
  pc::IoCheck(pc::FileByteSize(headers, oldSize));
  Header.MsgNumber = count + 1;
  pc::IoCheck(pc::SeekRecord(headers, count));
  int error = pc::WriteRecord(headers, &Header);
  if (error == pc::DosOk) error = WriteMessageText(OrderConfig.ConfPath + "\\" + MessageFileName(Header.MsgNumber));
  if (error != pc::DosOk) {
    // Take the header back out, then stop.
    pc::TruncateAtByte(headers, oldSize);
    pc::CloseRecordFile(headers);
    pc::IoCheck(error);
  }
  pc::IoCheck(pc::CloseRecordFile(headers));
  NoteOrderFiled(Header.MsgNumber, recipient, OrderConfig.ConfPath,
                 OrderConfig.ConfPath + "\\" + MessageFileName(Header.MsgNumber));
}

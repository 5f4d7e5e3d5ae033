// Order entry: the recipients, the confirmation, up to five description
// lines, the last confirmation, and filing one message per recipient, up to
// the sysop's bound on orders per call.
#include "app/order_entry.h"

#include "app/filing_limits.h"
#include "app/message_writer.h"
#include "app/order_config.h"
#include "pc/door_status.h"
#include "pc/log.h"
#include "term/coded_writer.h"
#include "term/keys.h"
#include "term/line_input.h"
#include "term/output.h"

// Takes the caller from the recipient list to filed messages: OrderScreen reads Choice, WriteOrder
// confirms the name and fills Description, SaveOrderPrompt asks once more and FileOrder files. The
// name handed to WriteOrder is only shown; FileOrder works out the recipients again from Choice,
// so Choice must stay unchanged until filing is done. OrdersSaved is raised by FileOrder and makes
// OrderScreen turn further orders away.
std::string Choice;
static int32_t OrdersSaved;  // this call's, filed or kept

void ResetOrderEntry() {
  Choice.clear();
  OrdersSaved = 0;
}

uint8_t UpperKey(uint8_t key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// Polls until Enter, Y or N; Enter counts as yes. Answers true for yes.
static bool AskYesNo() {
  for (;;) {
    uint8_t key = UpperKey(WaitKey());
    if (key == '\r' || key == 'Y') return true;
    if (key == 'N') return false;
  }
}

void PadColumn(const std::string& text, uint8_t width) {
  int visible = static_cast<int>(text.size());
  // A colour code such as "@X0E" is four characters that take no column, so each "@" takes four
  // off: that code plus 20 letters has size 24, counts as 20 and gets 5 blanks at width 25. Text
  // already as wide as the column gets none.
  for (char c : text)
    if (c == '@') visible -= 4;
  int blanks = width - visible;
  if (blanks >= 1) WritePlain(std::string(blanks, ' '));
}

void OrderScreen() {
  if (OrdersSaved >= OrdersPerCall()) {
    WritePlainLine("");
    WriteCodedLine("@X05Enough Orders For One Call! Come Back Next Time.@X07");
    Pause();
    return;
  }
  pc::TheDoorStatus.Activity = pc::DoorActivity::Order;
  WriteCodedLine("@CLS@");
  WriteCodedLine("@X07   @X0F @X03\xB7  QUORLA v1.1  \xB7  by@X0F  @X07 @X03HALVEK / ZUNT 1996@X0F         @X03Write@X0F @X03Order@X07");
  WriteCodedLine("@X0F @X01" + std::string(75, '=') + "@X07");
  WriteCodedLine("");
  for (int k = 1; k <= 5; ++k) {
    WriteCoded("@X0F   @X020" + std::to_string(k) + "@X03:@X02 " + OrderConfig.Recipient[k]);
    PadColumn(OrderConfig.Recipient[k], 25);
    WriteCoded("@X06(@X02 " + OrderConfig.RecipientDesc[k]);
    PadColumn(OrderConfig.RecipientDesc[k], 37);
    WriteCodedLine("@X06)@X07");
  }
  WriteCodedLine("@X0F   @X0206@X03:@X02 ALL" + std::string(22, ' ') + "@X06( @X02Too All of these!" + std::string(7, ' ') +
                 "@X06" + std::string(13, ' ') + ")");
  WriteCodedLine("");
  WriteCoded("  @X05Enter Number@X0F @X06(@X0F @X021@X03..@X026,@X0F @X02<CR> for mainmenu@X0F @X06)@X05:@X07");
  Choice = ReadLine(1);
  // The digit is the index itself, as entry 0 is unused: "3" picks Recipient[3]. Other input, an
  // empty line included, simply returns.
  if (Choice.size() == 1 && Choice[0] >= '1' && Choice[0] <= '5') WriteOrder(OrderConfig.Recipient[Choice[0] - '0']);
  else if (Choice == "6") WriteOrder("ALL");
}

void WriteOrder(const std::string& name) {
  WriteCoded("  @X05Write Order To " + name + " @X06(@X02y@X03/@X02N@X06)@X05:");
  if (!AskYesNo()) {
    WritePlainLine("Nope!");
    return;
  }
  WritePlainLine("Yeah!");
  WritePlainLine("");
  WriteCodedLine("@X02Enter Description. You Have 5 Lines. Enter On Blank Exits.@X07");
  WriteCodedLine("@X06[@X03" + std::string(60, '-') + "@X06]@X07");
  // Entry stops at the first blank line, so without this a one-line order after a three-line one
  // would still carry the old third line.
  for (int i = 1; i <= 5; ++i) Description[i].clear();
  for (int i = 1; i <= 5; ++i) {
    WriteCoded("@X07: ");
    Description[i] = ReadLine(60);
    // A blank first line also leads to the save prompt, so an order with no text can be filed.
    if (Description[i].empty()) {
      SaveOrderPrompt();
      return;
    }
  }
  WriteCodedLine("");
  SaveOrderPrompt();
}

void SaveOrderPrompt() {
  WriteCoded("@X05Save this order @X06(@X02y@X03/@X02N@X06)@X07:");
  if (!AskYesNo()) {
    WritePlainLine("Nope!");
    Pause();
    return;
  }
  FileOrder();
  WriteCodedLine("@X05Message(s) Saved!");
  Pause();
}

void FileOrder() {
  if (Choice == "6") {
    // The end pointer is one past entry 5, so the range is entries 1 to 5.
    WriteMessages({OrderConfig.Recipient + 1, OrderConfig.Recipient + 6});
  } else if (Choice.size() == 1 && Choice[0] >= '1' && Choice[0] <= '5') {
    WriteMessage(OrderConfig.Recipient[Choice[0] - '0']);
  }
  // An order to all five counts once. Testing for equality logs the event only as the bound is
  // reached.
  if (++OrdersSaved == OrdersPerCall())
    pc::Log("orders per call: " + std::to_string(OrdersSaved) + " saved, no more this call");
}

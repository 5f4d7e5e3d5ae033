// A filed order's log line and its hand-over to the order hook.
#include "app/order_filed.h"

#include <vector>

#include "pc/dos_path.h"
#include "pc/log.h"
#include "pc/order_hook.h"

void NoteOrderFiled(int32_t number, const std::string& recipient, const std::string& areaDosPath,
                    const std::string& textDosPath) {
  const std::string area = pc::ShownHostPath(areaDosPath);
  pc::Log("order filed: message " + std::to_string(number) + " to " + pc::LogText(recipient) + " in " + area);
  if (pc::StartOrderHook)
    pc::StartOrderHook({std::to_string(number), recipient, area, pc::ShownHostPath(textDosPath)});
}

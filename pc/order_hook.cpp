// The host-set starter of the order hook.
#include "pc/order_hook.h"

namespace pc {

void (*StartOrderHook)(const std::vector<std::string>& arguments) = nullptr;

}  // namespace pc

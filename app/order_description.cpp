// The order's description, owned here below order entry and the message writer.
#include "app/order_description.h"

std::string Description[6];

void ResetOrderDescription() {
  for (std::string& line : Description) line.clear();
}

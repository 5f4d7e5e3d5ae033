// The door program's reset, through each owning file's own.
#include "app/app_state.h"

#include "app/door_main.h"
#include "app/message_writer.h"
#include "app/order_config.h"
#include "app/order_description.h"
#include "app/order_entry.h"

void ResetAppState() {
  ResetDoorMain();
  ResetOrderConfig();
  ResetOrderEntry();
  ResetOrderDescription();
  ResetMessageWriter();
}

// The terminal layer's reset, through each owning file's own.
#include "term/term_state.h"

#include "term/ansi.h"
#include "term/chat.h"
#include "term/coded_writer.h"
#include "term/keys.h"
#include "term/tracked_cursor.h"

void ResetTermState() {
  ResetTrackedCursor();
  ResetCodedWriter();
  ResetAnsi();
  ResetKeys();
  ResetChat();
}

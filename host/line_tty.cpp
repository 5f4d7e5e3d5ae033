// Raw terminal modes and the no-op line operations.
#include "host/line_tty.h"

namespace host {

bool MakeRaw(int fd, SavedTty* saved) {
  termios mode;
  if (tcgetattr(fd, &mode) != 0) return false;
  if (saved != nullptr) *saved = {fd, mode};
  cfmakeraw(&mode);
  tcsetattr(fd, TCSANOW, &mode);
  return true;
}

void RestoreTty(SavedTty& saved) {
  if (saved.Fd < 0) return;
  tcsetattr(saved.Fd, TCSANOW, &saved.Mode);
  saved.Fd = -1;
}

}  // namespace host

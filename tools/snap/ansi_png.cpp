// Drawing ANSI bytes as a PNG picture with libansilove.
#include "tools/snap/ansi_png.h"

#include <ansilove.h>

#include <vector>

namespace snap {

bool AnsiToPng(std::string_view ansi, int columns, std::string& png, std::string& error) {
  if (ansi.empty()) {
    error = "there is nothing to draw";
    return false;
  }
  ansilove_ctx context;
  ansilove_options options;
  if (ansilove_init(&context, &options) != 0) {
    error = "the renderer could not start";
    return false;
  }
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  options.columns = static_cast<int16_t>(columns);
  options.icecolors = false;  // bit 7 blinks, as on the door's screen
  std::vector<uint8_t> bytes(ansi.begin(), ansi.end());
  context.buffer = bytes.data();
  context.length = bytes.size();
  const bool drawn = ansilove_ansi(&context, &options) == 0;
  if (drawn) {
    png.assign(reinterpret_cast<const char*>(context.png.buffer), static_cast<size_t>(context.png.length));
  } else {
    const char* reason = ansilove_error(&context);
    error = std::string("the renderer failed: ") + (reason ? reason : "no reason given");
  }
  context.buffer = nullptr;  // ours, not a mapping the library made
  context.length = 0;
  ansilove_clean(&context);
  return drawn;
}

}  // namespace snap

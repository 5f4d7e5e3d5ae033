// Drawing ANSI bytes as a PNG picture with libansilove.
#include "tools/snap/ansi_png.h"

#include <ansilove.h>

#include <vector>

namespace snap {

std::string_view WithoutCutSequence(std::string_view ansi) {
  const size_t escape = ansi.rfind('\x1b');
  if (escape == std::string_view::npos) return ansi;
  const std::string_view tail = ansi.substr(escape + 1);
  if (tail.empty()) return ansi.substr(0, escape);
  if (tail[0] != '[') return ansi;
  // Parameters and intermediates only (no final byte yet): cut off.
  for (const char c : tail.substr(1))
    if (c < 0x20 || c > 0x3F) return ansi;
  return ansi.substr(0, escape);
}

bool AnsiToPng(std::string_view ansi, int columns, std::string& png, std::string& error) {
  ansi = WithoutCutSequence(ansi);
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

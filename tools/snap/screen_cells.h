// A screen's cells (the sysop socket's screen line) as ANSI bytes.
#pragma once
#include <string>

#include "host/screen_line.h"

namespace snap {

// The cells as CP437 text with SGR colours, each row placed by a cursor move,
// so an ANSI reader as wide as the screen draws them cell for cell.
std::string CellsToAnsi(const host::ScreenCells& screen);

}  // namespace snap

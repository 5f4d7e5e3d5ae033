// The caller's lines: QUORLA_COM1 .. QUORLA_COM8 each put a UART at that COM
// port and bind its line to a host socket, descriptor, terminal, serial
// device or pseudo-terminal.
#pragma once

namespace host {

struct Settings;

// Opens every configured line and attaches its UART (after the machine has
// booted, before the program runs). A line that cannot be set up is reported
// on standard error and leaves no UART at its port. From here on SIGHUP drops
// the carrier of every line instead of ending the process.
void OpenComLines(const Settings& settings);
// Detaches the UARTs, closing their lines and restoring terminals.
void CloseComLines();

}  // namespace host

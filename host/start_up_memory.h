// The memory the door's start-up touched and its run does not use.
#pragma once

namespace host {

// Gives back to the kernel the stack pages below the caller's frame (the
// start-up's calls reach much deeper than the door's run: the node records
// and the settings rows are built on the stack) and the heap's free pages.
// A page once touched stays the process's own for the whole call otherwise,
// in every door a server runs. Call it between the start-up and the run.
void GiveBackStartUpMemory();

}  // namespace host

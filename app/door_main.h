// The door program: start-up of every layer, the banner and the main menu.
#pragma once

extern bool QuitRequested;

// The program body run by the emulated PC.
void DoorMain();
void MainMenu();

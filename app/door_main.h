// The door program: start-up of every layer, the banner and the main menu.
#pragma once

extern bool QuitRequested;

// The program body run by the emulated PC.
void DoorMain();
// Its first part: every layer brought up, the caller's record and the order
// configuration loaded, the loading banner shown.
void StartDoor();
void MainMenu();
// No quit asked for, as at start.
void ResetDoorMain();

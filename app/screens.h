// The three fixed screens.
#pragma once

void ShowMainMenu();
void ShowCredits();
void ShowFarewell();

// The program: every layer brought up in order, the loading banner, and the
// main menu until the caller quits.
#include "app/door_main.h"

#include "app/message_writer.h"
#include "app/order_config.h"
#include "app/order_entry.h"
#include "app/screens.h"
#include "pc/console.h"
#include "pc/door_status.h"
#include "pc/program.h"
#include "session/capture.h"
#include "session/door_startup.h"
#include "term/coded_writer.h"
#include "term/keys.h"
#include "term/output.h"

bool QuitRequested = false;

static void ShowLoadingBanner() {
  WriteCoded("@X03Loading Quorla v1.1@X02 ");
  for (uint8_t dots = 0; dots < 12; ++dots) {
    WritePlain(".");
    pc::Delay(60);
  }
}

void MainMenu() {
  QuitRequested = false;
  pc::TheDoorStatus.Activity = pc::DoorActivity::Menu;
  ShowMainMenu();
  WriteCoded("@X06(@X021@X03,@X022@X03,@X02C@X06) @X02Choice@X06:@X07");
  for (;;) {
    switch (UpperKey(WaitKey())) {
      case '1':
        OrderScreen();
        return;
      case 'B':
        WritePlainLine("");
        WritePlainLine("SmartAss eh??");
        Pause();
        return;
      case '2':
        ShowFarewell();
        QuitRequested = true;
        return;
      case 'C':
        ShowCredits();
        Pause();
        return;
      default:
        break;  // any other key, and no key, leaves the prompt as it is
    }
  }
}

void ResetDoorMain() { QuitRequested = false; }

void StartDoor() {
  // The console is ready from power-on; the screens need no preparation.
  StartSession();
  TrackConsoleCursor();  // coded text starts where start-up left the cursor
  LoadCallerInfo();
  LoadOrderConfig();
  WarnAboutMessageArea();
  ShowLoadingBanner();
}

void DoorMain() {
  StartDoor();
  do {
    MainMenu();
  } while (!QuitRequested);
  pc::Delay(400);
  if (DoorInfo.CaptureOn) CloseCapture();
  pc::Halt(0);
}

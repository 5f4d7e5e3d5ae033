// Door start-up: the layers below brought up, then the command line, SYSTEM,
// the drop files, capture, the caller's port, graphics mode and status line.
#include "session/door_startup.h"

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/dos_env.h"
#include "pc/dos_file.h"
#include "pc/len_string.h"
#include "pc/program.h"
#include "pc/video.h"
#include "serial/port.h"
#include "serial/port_wait.h"
#include "serial/tick_timer.h"
#include "serial/uart_driver.h"
#include "serial/uart_lines.h"
#include "session/capture.h"
#include "session/door_events.h"
#include "session/door_state.h"
#include "session/door_time.h"
#include "session/drop_files.h"
#include "session/local_video.h"
#include "session/status_line.h"

namespace {

constexpr char Banner[] = "Quorla v1.1 - ASCII Request Door";
constexpr size_t PathLimit = 80;
constexpr uint8_t PortCount = 8;  // entries of the serial layer's default tables

// Cleared from the port's options, so that closing the port leaves DTR and
// RTS up and the UART as the door set it: the line stays up for the BBS.
constexpr uint16_t KeepLinesOnClose = OptionRestoreUart | OptionDropLines;

void CheckedInitPort(uint16_t inSize, uint16_t outSize) {
  Driver.InitPort(DoorPort, NodeConfig.ComPort - 1, inSize, outSize);
  uint16_t status = PortStatus;
  if (status != 0) {
    pc::WriteLine("\xFE Failed to open port: " + IntToText(status));
    LogStartupFailure("cannot open COM" + IntToText(NodeConfig.ComPort) + ": error " + IntToText(status));
    pc::Halt(0);
  }
}

void RaiseLines() {
  ClearOptions(DoorPort, KeepLinesOnClose);
  SetDTR(DoorPort, true);
  SetRTS(DoorPort, true);
}

uint8_t NodeFromCommandLine() {
  if (pc::ParamCount() < 1) FatalExit("Usage  : DOORNAME <Node Number>", "no node number on the command line");
  int32_t node = NodeArgument();
  if (node < 1 || node > 255)
    FatalExit("\xFE Invalid Node Number!", "invalid node number \"" + pc::Cut(pc::ParamStr(1), PathLimit) + "\"");
  return static_cast<uint8_t>(node);
}

void RequireFile(const std::string& name) {
  if (!pc::FileExists(name))
    FatalExit("\xFE File Not Found: " + UpperCase(name), pc::DescribeFileFailure(pc::LastFileFailure()));
}

// The default tables have entries for ports 1 to 8 only; any other number
// is a broken node configuration and is refused before the port is touched.
void CheckComPort() {
  uint8_t port = NodeConfig.ComPort;
  if (port < 1 || port > PortCount)
    FatalExit("\xFE Invalid Com Port: " + IntToText(port), "COM port " + IntToText(port) + " is not 1 to 8");
}

void OpenConfiguredPort() {
  CheckComPort();
  DoorPort = nullptr;
  SetPortDefaults(NodeConfig.ComPort - 1, static_cast<uint16_t>(TextToInt(NodeConfig.ComBase.Text())),
                  NodeConfig.ComIrq, static_cast<uint8_t>(TextToInt(NodeConfig.ComVector.Text())));
  CheckedInitPort(2148, 4096);
  RaiseLines();
  OpenCallerPort();
}

// Splits the screen into the status rows and the text window, and puts the
// cursor back where it stood on the screen (without the status line: at the
// start of the row it stood on).
void SetUpScreen() {
  int column = pc::WhereX(), row = pc::WhereY();
  ScreenBottom = static_cast<uint8_t>(pc::WindowBottom());
  pc::Window(1, DoorInfo.StatusLineOn ? 3 : 1, pc::ScreenColumns, ScreenBottom);
  StartKeyLoopClocks();
  if (DoorInfo.StatusLineOn) {
    DrawStatus(4);
    DrawStatus(1);
    pc::GotoXY(column, row - 2);
  } else {
    pc::GotoXY(column, row - 1);
    pc::WriteLine("");
  }
}

}  // namespace

std::string SystemFromEnvironment() {
  std::string path = pc::Cut(pc::GetEnv("SYSTEM"), PathLimit);
  if (!path.empty() && path.back() != '\\') path = pc::Cut(path + "\\", PathLimit);
  return path;
}

int32_t NodeArgument() { return TextToInt(pc::Cut(pc::ParamStr(1), PathLimit)); }

void StartSession() {
  InitLocalVideo();
  InitPortTable();
  InitUartDriver();
  InitTickTimer();
  DoorInit();
}

void DoorInit() {
  WatchDoorEnd();
  StartSessionClock();
  DoorStartup();
}

void DoorStartup() {
  NodeNumber = NodeFromCommandLine();
  SystemPath = SystemFromEnvironment();
  if (SystemPath.empty())
    FatalExit("\xFE You Must have enviroment SYSTEM set to point to your bbs path!\r\n"
              "\xFE Example: SET SYSTEM=C:\\BBS\\",
              "SYSTEM is not set");

  std::string configName = NodeConfigPath(SystemPath, NodeNumber);
  RequireFile(configName);
  ReadNodeConfig(configName);

  RequireFile(DoorFileName());
  pc::RemoveLeftoverTemporaries(DoorFileName());  // of this node's killed write-backs
  ReadDoorInfo(DoorFileName());

  if (DoorInfo.CaptureOn) OpenCapture();
  if (!DoorInfo.LocalLogin) OpenConfiguredPort();
  GraphicsMode = DoorInfo.Graphics.Text() == "ANS" ? "ANS" : "ASC";
  SetUpScreen();
  LogDoorStart();
}

void OpenCallerPort() {
  if (DoorInfo.LocalLogin) return;
  if (DoorPort) DonePort(DoorPort);
  CheckedInitPort(1000, 1000);
  SetLine(DoorPort, DoorInfo.BaudRate, 0, 8, 1);
  RaiseLines();
}

void FatalExit(const std::string& message, const std::string& reason) {
  pc::ClrScr();
  pc::WriteLine(Banner);
  pc::WriteLine(std::string(sizeof Banner - 1, '-'));
  pc::WriteLine(message);
  LogStartupFailure(reason);
  pc::Halt(0);
}

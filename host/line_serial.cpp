// The serial device line: frame, speed and modem lines through termios.
#include "host/line_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/line_hangup.h"
#include "host/line_io.h"
#include "host/line_tty.h"

namespace host {
namespace {

struct SerialLine {
  int Fd;
  SavedTty Former;
  bool HasModemStatus;  // a device without modem-status lines counts as always connected
  bool Lost = false;    // the device went away
};

SerialLine* Of(void* line) { return static_cast<SerialLine*>(line); }

int DeviceFd(void* line) { return Of(line)->Fd; }
// A device that went away reports an error for ever; it is watched no more.
int ReadFd(void* line) { return Of(line)->Lost ? -1 : Of(line)->Fd; }

// In raw mode (at least one byte wanted) a read with nothing there fails
// with EAGAIN; the end of the file means the device has hung up for good.
size_t Read(void* line, uint8_t* buf, size_t max) {
  SerialLine* l = Of(line);
  if (l->Lost) return 0;
  return ReadLineBytes(l->Fd, buf, max, l->Lost);
}

size_t Write(void* line, const uint8_t* buf, size_t count) {
  SerialLine* l = Of(line);
  if (l->Lost) return count;
  return WriteLineBytes(l->Fd, buf, count, l->Lost);
}

uint8_t ModemInputs(void* line) {
  SerialLine* l = Of(line);
  int bits = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
  if (l->Lost || (l->HasModemStatus && ioctl(l->Fd, TIOCMGET, &bits) != 0)) return 0;
  if (HangupSignalled()) bits &= ~TIOCM_CAR;
  return ((bits & TIOCM_CTS) ? pc::LineCts : 0) | ((bits & TIOCM_DSR) ? pc::LineDsr : 0) |
         ((bits & TIOCM_RNG) ? pc::LineRi : 0) | ((bits & TIOCM_CAR) ? pc::LineDcd : 0);
}

void SetModemOutputs(void* line, bool dtr, bool rts) {
  int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
  if (on != 0) ioctl(Of(line)->Fd, TIOCMBIS, &on);
  if (off != 0) ioctl(Of(line)->Fd, TIOCMBIC, &off);
}

struct Speed {
  int32_t Baud;
  speed_t Code;
};
constexpr Speed Speeds[] = {{50, B50},        {75, B75},       {110, B110},     {134, B134},
                            {150, B150},      {200, B200},     {300, B300},     {600, B600},
                            {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                            {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                            {115200, B115200}};

speed_t NearestSpeed(int32_t baud) {
  const Speed* best = &Speeds[0];
  for (const Speed& s : Speeds)
    if (std::abs(s.Baud - baud) < std::abs(best->Baud - baud)) best = &s;
  return best->Code;
}

void SetFrame(void* line, int32_t baud, uint8_t lcr) {
  int fd = Of(line)->Fd;
  termios mode;
  if (tcgetattr(fd, &mode) != 0) return;
  ApplyFrame(mode, baud, lcr);
  tcsetattr(fd, TCSANOW, &mode);
}

void SendBreak(void* line) { tcsendbreak(Of(line)->Fd, 0); }

void Close(void* line) {
  SerialLine* l = Of(line);
  RestoreTty(l->Former);
  close(l->Fd);
  delete l;
}

const pc::LineOps Ops = {ReadFd,          DeviceFd, Read,      Write, ModemInputs,
                         SetModemOutputs, SetFrame, SendBreak, Close};

}  // namespace

bool OpenSerialLine(const std::string& device, pc::Line& line, std::string& reason) {
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = "cannot open " + device + ": " + strerror(errno);
    return false;
  }
  auto* l = new SerialLine();
  l->Fd = fd;
  if (!MakeRaw(fd, &l->Former)) {
    reason = device + " is not a serial device";
    close(fd);
    delete l;
    return false;
  }
  termios mode;
  tcgetattr(fd, &mode);
  mode.c_cflag = (mode.c_cflag | CLOCAL | CREAD) & ~CRTSCTS;
  mode.c_iflag &= ~(IXON | IXOFF | IXANY);
  tcsetattr(fd, TCSANOW, &mode);
  int bits;
  l->HasModemStatus = ioctl(fd, TIOCMGET, &bits) == 0;
  line = {&Ops, l, {}, {}};
  return true;
}

// LCR: bits 0-1 word length less 5, bit 2 two stop bits, bit 3 parity,
// bit 4 even parity, bit 5 stick parity (mark when odd, space when even).
void ApplyFrame(termios& mode, int32_t baud, uint8_t lcr) {
  if (baud > 0) {
    cfsetispeed(&mode, NearestSpeed(baud));
    cfsetospeed(&mode, NearestSpeed(baud));
  }
  constexpr tcflag_t Sizes[4] = {CS5, CS6, CS7, CS8};
  mode.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  mode.c_cflag |= Sizes[lcr & 0x03];
  if (lcr & 0x04) mode.c_cflag |= CSTOPB;
  if (lcr & 0x08) {
    mode.c_cflag |= PARENB;
    if (!(lcr & 0x10)) mode.c_cflag |= PARODD;
    if (lcr & 0x20) mode.c_cflag |= CMSPAR;
  }
}

}  // namespace host

/* The native program the door is measured against: a plain C program that
 * does what the door does on its line, as cheaply as Linux allows. It
 * connects to HOST:PORT, sends a one-line banner and then, by MODE:
 *   idle   waits in poll() for ever (a native program at a prompt)
 *   echo   sends back every byte it reads (a native line editor's echo)
 *   bulk N sends N bytes as fast as the reader takes them, then closes */
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int connect_to(const char* host, const char* port) {
  struct addrinfo hints = {0}, *found;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host, port, &hints, &found) != 0) return -1;
  int fd = socket(found->ai_family, SOCK_STREAM, 0);
  if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

static int write_all(int fd, const char* buf, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, buf, len);
    if (n <= 0) return -1;
    buf += n;
    len -= (size_t)n;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: native_line HOST PORT idle|echo|bulk N\n");
    return 2;
  }
  int fd = connect_to(argv[1], argv[2]);
  if (fd < 0) {
    perror("native_line: connect");
    return 1;
  }
  static const char banner[] = "Loading native\r\n";
  if (write_all(fd, banner, sizeof banner - 1) != 0) return 1;
  if (strcmp(argv[3], "bulk") == 0) {
    long total = argc > 4 ? atol(argv[4]) : 1 << 20;
    static char screen[4096];
    for (size_t i = 0; i < sizeof screen; ++i) screen[i] = (char)('A' + i % 26);
    while (total > 0) {
      size_t part = total < (long)sizeof screen ? (size_t)total : sizeof screen;
      if (write_all(fd, screen, part) != 0) return 1;
      total -= (long)part;
    }
    close(fd);
    return 0;
  }
  int echo = strcmp(argv[3], "echo") == 0;
  struct pollfd p = {fd, POLLIN, 0};
  char buf[4096];
  for (;;) {
    if (poll(&p, 1, -1) < 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return 0;
    if (echo && write_all(fd, buf, (size_t)n) != 0) return 0;
  }
}

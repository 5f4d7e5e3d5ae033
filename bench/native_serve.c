/* The native door server the door server is measured against: a plain C
 * fork-and-exec server, as cheap as Linux allows. It listens on HOST:PORT
 * (port 0: a free one, printed on standard output), asks each caller for a
 * name, and once a line arrives runs /bin/cat on the connection with the
 * banner file first (`cat BANNER -`): the banner is the child's first byte,
 * then every byte comes back. One thread and one poll loop; children are
 * reaped, so their CPU time counts in the server's.
 *   native_serve HOST PORT BANNER */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#define MAX_CONNECTING 1024

static const char prompt[] = "\r\nnative: your name or alias, please: ";

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: native_serve HOST PORT BANNER\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in at = {0};
  at.sin_family = AF_INET;
  at.sin_port = htons((unsigned short)atoi(argv[2]));
  inet_pton(AF_INET, argv[1], &at.sin_addr);
  if (bind(listener, (struct sockaddr*)&at, sizeof at) != 0 || listen(listener, 4096) != 0) {
    perror("native_serve");
    return 1;
  }
  socklen_t len = sizeof at;
  getsockname(listener, (struct sockaddr*)&at, &len);
  printf("%d\n", ntohs(at.sin_port));
  fflush(stdout);

  struct pollfd fds[MAX_CONNECTING + 1];
  int count = 0;  /* callers still giving their name: fds[1..count] */
  fds[0].fd = listener;
  fds[0].events = POLLIN;
  for (;;) {
    while (waitpid(-1, NULL, WNOHANG) > 0) {
    }
    if (poll(fds, count + 1, 100) < 0 && errno != EINTR) return 1;
    for (int i = 1; i <= count; i++) {
      if (!fds[i].revents) continue;
      char line[256];
      ssize_t n = read(fds[i].fd, line, sizeof line);
      if (n > 0 && !memchr(line, '\n', (size_t)n) && !memchr(line, '\r', (size_t)n)) continue;
      if (n > 0 && fork() == 0) {
        int fd = fds[i].fd;
        fcntl(fd, F_SETFL, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        execl("/bin/cat", "cat", argv[3], "-", (char*)NULL);
        _exit(127);
      }
      close(fds[i].fd);
      fds[i--] = fds[count--];
    }
    if (fds[0].revents) {
      int fd;
      while (count < MAX_CONNECTING &&
             (fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
        (void)!write(fd, prompt, sizeof prompt - 1);
        fds[++count].fd = fd;
        fds[count].events = POLLIN;
        fds[count].revents = 0;
      }
    }
  }
}

/* The co-process of bench/racer.sh: waits until the issue FIRST is deleted (its name, or a
 * private name that carries it, ".FIRST.tidewell-PID", leaves the directory), then at once
 * moves the file NEW over the issue TARGET, as a program delivering a new issue would.
 * Writes "ready" once it watches.
 *
 * Usage: racer DIR FIRST NEW TARGET
 */
#define _GNU_SOURCE
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

static int names_first(const char* name, const char* first) {
  size_t n = strlen(first);
  if (strcmp(name, first) == 0) return 1;
  return name[0] == '.' && strncmp(name + 1, first, n) == 0 &&
         strncmp(name + 1 + n, ".tidewell-", 10) == 0;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: racer DIR FIRST NEW TARGET\n");
    return 2;
  }
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, argv[1], IN_DELETE) < 0) return 1;
  char from[PATH_MAX], to[PATH_MAX];
  snprintf(from, sizeof from, "%s/%s", argv[1], argv[3]);
  snprintf(to, sizeof to, "%s/%s", argv[1], argv[4]);
  printf("ready\n");
  fflush(stdout);
  _Alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return 1;
    for (char* at = buffer; at < buffer + got;) {
      const struct inotify_event* event = (const struct inotify_event*)at;
      if (event->len > 0 && names_first(event->name, argv[2])) {
        return rename(from, to) == 0 ? 0 : 1;
      }
      at += sizeof *event + event->len;
    }
  }
}

/* A reference for the cost of a deletion: does the job of `tidewell '*'` in the current
 * directory (keep the files of the newest local day among the names of 1 to 8 characters,
 * a dot and three digits; delete the others) with one of two deletions:
 *
 *   plain: statx the name, compare it with what the scan saw, unlinkat the name;
 *   safe:  renameat2 the name to a private name (RENAME_NOREPLACE), statx the private
 *          name, compare, unlinkat the private name (putting it back on a mismatch).
 *
 * Usage: delete_ref plain|safe
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct entry {
  char name[13];
  unsigned long long ino;
  long long mtime_ns;
  long day;
};

static int candidate(const char* name) {
  size_t n = strlen(name);
  if (n < 5 || n > 12 || name[n - 4] != '.') return 0;
  for (size_t i = 0; i < n - 4; ++i) {
    if (name[i] == '.') return 0;
  }
  for (size_t i = n - 3; i < n; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
  }
  return 1;
}

static int look(int dir, const char* name, struct statx* st) {
  return statx(dir, name, AT_STATX_FORCE_SYNC | AT_SYMLINK_NOFOLLOW,
               STATX_TYPE | STATX_MODE | STATX_INO | STATX_MTIME | STATX_SIZE, st);
}

static int same(const struct entry* e, const struct statx* st) {
  return e->ino == st->stx_ino &&
         e->mtime_ns == (long long)st->stx_mtime.tv_sec * 1000000000 + st->stx_mtime.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc != 2 || (strcmp(argv[1], "plain") != 0 && strcmp(argv[1], "safe") != 0)) {
    fprintf(stderr, "usage: delete_ref plain|safe\n");
    return 2;
  }
  const int safe = strcmp(argv[1], "safe") == 0;
  DIR* d = opendir(".");
  if (d == NULL) return 1;
  const int dir = dirfd(d);
  size_t count = 0, capacity = 1024;
  struct entry* entries = malloc(capacity * sizeof *entries);
  long newest = -1;
  for (struct dirent* de; (de = readdir(d)) != NULL;) {
    if (!candidate(de->d_name)) continue;
    struct statx st;
    if (look(dir, de->d_name, &st) != 0 || !S_ISREG(st.stx_mode)) continue;
    if (count == capacity) entries = realloc(entries, (capacity *= 2) * sizeof *entries);
    struct entry* e = &entries[count++];
    strcpy(e->name, de->d_name);
    e->ino = st.stx_ino;
    e->mtime_ns = (long long)st.stx_mtime.tv_sec * 1000000000 + st.stx_mtime.tv_nsec;
    time_t t = (time_t)st.stx_mtime.tv_sec;
    struct tm tm;
    localtime_r(&t, &tm);
    e->day = (tm.tm_year + 1900L) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    if (e->day > newest) newest = e->day;
  }
  const pid_t pid = getpid();
  for (size_t i = 0; i < count; ++i) {
    struct entry* e = &entries[i];
    if (e->day == newest) {
      printf("%s saved.\r\n", e->name);
      fflush(stdout);
      continue;
    }
    struct statx st;
    if (!safe) {
      if (look(dir, e->name, &st) != 0 || !same(e, &st)) return 1;
      if (unlinkat(dir, e->name, 0) != 0) return 1;
      continue;
    }
    char hidden[64];
    snprintf(hidden, sizeof hidden, ".%s.tidewell-%d", e->name, (int)pid);
    if (renameat2(dir, e->name, dir, hidden, RENAME_NOREPLACE) != 0) return 1;
    if (look(dir, hidden, &st) != 0 || !same(e, &st)) {
      renameat2(dir, hidden, dir, e->name, RENAME_NOREPLACE);
      return 1;
    }
    if (unlinkat(dir, hidden, 0) != 0) return 1;
  }
  closedir(d);
  free(entries);
  return 0;
}

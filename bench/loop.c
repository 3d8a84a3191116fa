/* The reference for many small files: a plain single-threaded loop that
 * rewrites each file only where it holds the text. For each file: open,
 * read it whole, and only on a match write the replaced bytes to a private
 * file beside it, give that file the old one's permission bits and rename it
 * over the old one.
 *
 *   bench_loop FIND REPLACE FILE...
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void fail(const char* what, const char* name) {
  fprintf(stderr, "bench_loop: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

static void write_all(int fd, const char* p, size_t n, const char* name) {
  while (n > 0) {
    ssize_t done = write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) fail("write", name);
    p += done;
    n -= (size_t)done;
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: bench_loop FIND REPLACE FILE...\n", stderr);
    return 2;
  }
  const char* find = argv[1];
  const char* repl = argv[2];
  const size_t nf = strlen(find), nr = strlen(repl);
  if (nf == 0) return 2;
  size_t cap = 1 << 16, outCap = 1 << 16;
  char* buf = malloc(cap);
  char* outBuf = malloc(outCap);
  char work[4096];
  for (int a = 3; a < argc; ++a) {
    const char* name = argv[a];
    int fd = open(name, O_RDONLY);
    if (fd < 0) fail("open", name);
    size_t len = 0;
    for (;;) {
      if (len == cap) buf = realloc(buf, cap *= 2);
      ssize_t got = read(fd, buf + len, cap - len);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail("read", name);
      if (got == 0) break;
      len += (size_t)got;
    }
    const char* hit = memmem(buf, len, find, nf);
    if (!hit) {
      close(fd);
      continue;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) fail("stat", name);
    close(fd);
    snprintf(work, sizeof work, "%s.loop-XXXXXX", name);
    int out = mkstemp(work);
    if (out < 0) fail("create", work);
    /* The new bytes are put together first and written with one call. */
    const char *p = buf, *end = buf + len;
    size_t outLen = 0;
    while (p <= end) {
      const size_t keep = (size_t)((hit ? hit : end) - p);
      const size_t need = outLen + keep + (hit ? nr : 0);
      while (need > outCap) outBuf = realloc(outBuf, outCap *= 2);
      memcpy(outBuf + outLen, p, keep);
      outLen += keep;
      if (!hit) break;
      memcpy(outBuf + outLen, repl, nr);
      outLen += nr;
      p = hit + nf;
      hit = memmem(p, (size_t)(end - p), find, nf);
    }
    write_all(out, outBuf, outLen, work);
    if (fchmod(out, st.st_mode & 07777) != 0) fail("chmod", work);
    if (close(out) != 0) fail("close", work);
    if (rename(work, name) != 0) fail("rename", work);
  }
  free(buf);
  free(outBuf);
  return 0;
}

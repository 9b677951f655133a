// SPDX-License-Identifier: MIT
/* A fast stand-in for sendmail, for timing large list sends.
 *
 *   cc -O2 -o record-mail record-mail.c
 *
 * Records its arguments and the message read on standard input into
 * "$PQ_MAIL_SPOOL/mail.spool" (the current folder when the variable is
 * unset), one record appended under an exclusive lock, in the spool format
 * of t/bin/fake-sendmail:
 *
 *   PQMAIL <number of arguments> <bytes of message>\n
 *   one argument a line, "\" and line feeds written as "\\" and "\n"
 *   the message bytes, then "\n"
 *
 * When "<spool>/fail" exists it records nothing and exits 75 (EX_TEMPFAIL).
 * Starting a Perl stand-in costs more than a list send spends on a mail;
 * this one costs well under a millisecond. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static int grow(char **buf, size_t *cap, size_t need) {
  if (need <= *cap) return 0;
  size_t size = *cap ? *cap : 4096;
  while (size < need) size *= 2;
  char *bigger = realloc(*buf, size);
  if (!bigger) return -1;
  *buf = bigger;
  *cap = size;
  return 0;
}

static int add(char **buf, size_t *cap, size_t *len, const char *data, size_t n) {
  if (grow(buf, cap, *len + n)) return -1;
  memcpy(*buf + *len, data, n);
  *len += n;
  return 0;
}

int main(int argc, char **argv) {
  const char *spool = getenv("PQ_MAIL_SPOOL");
  if (!spool || !*spool) spool = ".";
  char path[4096];

  char *message = NULL;
  size_t mcap = 0, mlen = 0;
  for (;;) {
    if (grow(&message, &mcap, mlen + 65536)) return 71;
    ssize_t got = read(0, message + mlen, mcap - mlen);
    if (got < 0) return 74;
    if (got == 0) break;
    mlen += (size_t)got;
  }

  snprintf(path, sizeof path, "%s/fail", spool);
  if (access(path, F_OK) == 0) return 75;

  char *rec = NULL;
  size_t rcap = 0, rlen = 0;
  char head[64];
  int n = snprintf(head, sizeof head, "PQMAIL %d %zu\n", argc - 1, mlen);
  if (add(&rec, &rcap, &rlen, head, (size_t)n)) return 71;
  for (int i = 1; i < argc; i++) {
    for (const char *p = argv[i]; *p; p++) {
      const char *out = *p == '\\' ? "\\\\" : *p == '\n' ? "\\n" : p;
      if (add(&rec, &rcap, &rlen, out, out == p ? 1 : 2)) return 71;
    }
    if (add(&rec, &rcap, &rlen, "\n", 1)) return 71;
  }
  if (add(&rec, &rcap, &rlen, message ? message : "", mlen) || add(&rec, &rcap, &rlen, "\n", 1))
    return 71;

  snprintf(path, sizeof path, "%s/mail.spool", spool);
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) return 73;
  size_t done = 0;
  while (done < rlen) {
    ssize_t put = write(fd, rec + done, rlen - done);
    if (put <= 0) return 74;
    done += (size_t)put;
  }
  return close(fd) == 0 ? 0 : 74;
}

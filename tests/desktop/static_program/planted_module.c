// SPDX-License-Identifier: MIT
/* A module planted beside a program under the X11 module's name: loading it is enough to leave
 * its mark, a file named by PLANTED_MARK. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void leave_mark(void) {
  const char* mark = getenv("PLANTED_MARK");
  if (mark) close(open(mark, O_WRONLY | O_CREAT, 0600));
}

const void* vondrel_x11_entry(unsigned version) {
  (void)version;
  return NULL;
}

// SPDX-License-Identifier: MIT
/* A program linked with the static library, as a host would link it: puts its argument on the
 * clipboard, reads it back and prints both results and the reasons, one line each. */
#include <stdio.h>
#include <vondrel.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int sent = SendClipText(argv[1]);
  printf("%d %s\n", sent, GetLastErrorText());
  const char* text = GetClipText();
  printf("%s|%s\n", text, GetLastErrorText());
  return 0;
}

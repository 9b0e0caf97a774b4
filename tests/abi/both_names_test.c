// SPDX-License-Identifier: MIT
/* A C program that calls the library by its unprefixed names. The test runs it with OpenSSL's
 * library preloaded, so that OpenSSL's MD5 comes first in the search order: the program's MD5 is
 * still the library's, because the reference carries the library's version node. */
#include <stdio.h>
#include <string.h>
#include <vondrel.h>

/* The prefixed declarations are the same functions as the unprefixed ones. */
#define VONDREL_EXPORT(family, name, ret, args)                                              \
  _Static_assert(__builtin_types_compatible_p(__typeof__(name), __typeof__(vondrel_##name)), \
                 #name " and vondrel_" #name " differ");
#include "abi/export_list.inc"
#undef VONDREL_EXPORT

int main(void) {
  const char* digest = MD5("abc");
  if (strcmp(digest, "900150983cd24fb0d6963f7d28e17f72") != 0) {
    fprintf(stderr, "FAIL: MD5(\"abc\") gave %s\n", digest);
    return 1;
  }
  if (vondrel_IncVar(1) != 2 || IncVar(1) != 2) {
    fprintf(stderr, "FAIL: IncVar\n");
    return 1;
  }
  return 0;
}

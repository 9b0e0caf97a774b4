// SPDX-License-Identifier: MIT
/* A C program that uses OpenSSL's MD5 and the library's beside it: with VONDREL_PREFIXED_ONLY the
 * two headers compile together, and linked with -lcrypto before -lvondrel each MD5 is its own
 * library's. Exits 0 when every check holds, else 1 after naming the check that failed. */
#define OPENSSL_API_COMPAT 0x10101000L
#include <openssl/md5.h>
#define VONDREL_PREFIXED_ONLY
#include <stdio.h>
#include <string.h>
#include <vondrel.h>

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAIL: %s\n", what);
    failures++;
  }
}

int main(void) {
  unsigned char digest[16];
  char hex[33];
  MD5((const unsigned char*)"abc", 3, digest);
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  check(strcmp(hex, "900150983cd24fb0d6963f7d28e17f72") == 0, "OpenSSL's MD5");
  check(strcmp(vondrel_MD5("abc"), hex) == 0, "vondrel_MD5 gives OpenSSL's digest");
  check(vondrel_IncVar(41) == 42, "vondrel_IncVar");

  /* Every export is declared under its prefixed name. */
#define VONDREL_EXPORT(family, name, ret, args) check(&vondrel_##name != NULL, #name);
#include "abi/export_list.inc"
#undef VONDREL_EXPORT

  char version[32];
  snprintf(version, sizeof version, "%d.%d.%d", VONDREL_VERSION_MAJOR, VONDREL_VERSION_MINOR,
           VONDREL_VERSION_PATCH);
  check(strcmp(vondrel_version(), version) == 0, "vondrel_version is the header's version");
  check(VONDREL_VERSION_NUM ==
            ((VONDREL_VERSION_MAJOR << 16) | (VONDREL_VERSION_MINOR << 8) | VONDREL_VERSION_PATCH),
        "VONDREL_VERSION_NUM");
  return failures ? 1 : 0;
}

/* SPDX-License-Identifier: MIT */
/* OpenSSL's MD5 and ours in one program, built against the prefixed library: whichever order the
 * two libraries are linked in, each MD5 must be its own library's, so both digests of "abc" are
 * right. */
#define OPENSSL_API_COMPAT 0x10101000L
#include <openssl/md5.h>
#include <stdio.h>
#include <vondrel.h>
int main(void) {
  unsigned char d[16];
  MD5((const unsigned char*)"abc", 3, d);
  for (int i = 0; i < 16; ++i) printf("%02x", d[i]);
  printf(" %s\n", vondrel_MD5("abc"));
  return 0;
}

// SPDX-License-Identifier: MIT
/* A C program that reads what its calls left behind as a host would, through the shared library:
 * GetLastErrorText and vondrel_last_error_code leave the last text result valid and its length
 * as it was, the length counts zero bytes inside binary data, and the reason may itself be handed
 * to the next call. Takes a folder to write in; exits 0 when every check holds, else 1 after
 * naming the checks that failed. */
#include <errno.h>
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

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char binary[4096], missing[4096], saved[4096];
  snprintf(binary, sizeof binary, "%s/binary", argv[1]);
  snprintf(missing, sizeof missing, "%s/missing", argv[1]);
  snprintf(saved, sizeof saved, "%s/saved", argv[1]);

  const char* text = ReverseStr("abc");
  check(*GetLastErrorText() == '\0' && vondrel_last_error_code() == 0, "no reason after a success");
  check(strcmp(text, "cba") == 0, "reading the reason keeps the text result");
  check(vondrel_result_length() == 3, "the length of a text result");

  check(*LoadFile(missing) == '\0', "LoadFile of a missing file gives the empty text");
  check(strcmp(GetLastErrorText(), "LoadFile: No such file or directory") == 0, "its reason");
  check(vondrel_last_error_code() == ENOENT, "its code is ENOENT");
  check(vondrel_result_length() == 0, "the failure's empty result");
  /* The reason handed to the next call is that call's argument, read whole. */
  check(SaveFile(saved, GetLastErrorText()) == 0, "SaveFile of the reason");
  check(vondrel_last_error_code() == 0, "SaveFile cleared the code");
  check(strcmp(LoadFile(saved), "LoadFile: No such file or directory") == 0, "the reason saved");

  FILE* f = fopen(binary, "wb");
  check(f && fwrite("ab\0cd", 1, 5, f) == 5 && fclose(f) == 0, "writing the binary file");
  const char* bytes = LoadFile(binary);
  check(vondrel_result_length() == 5 && memcmp(bytes, "ab\0cd", 6) == 0,
        "LoadFile's bytes with their length, zero byte included");
  check(IncVar(1) == 2 && *GetLastErrorText() == '\0' && vondrel_last_error_code() == 0,
        "a call with a number result");
  check(vondrel_result_length() == 5 && memcmp(bytes, "ab\0cd", 6) == 0,
        "calls with number results and the readers leave the result and its length");
  const char* decoded = DecodeBase64("AAEA");
  check(vondrel_result_length() == 3 && memcmp(decoded, "\0\1\0", 3) == 0,
        "DecodeBase64's bytes with their length");
  return failures ? 1 : 0;
}

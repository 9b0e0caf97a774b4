// SPDX-License-Identifier: MIT
/* Prints the CRC-32 and MD5 of every file in a folder and packs the files into a ZIP archive.
 * The CRC-32 is of the file's bytes, whatever they are; MD5 takes a text, so a file with a zero
 * byte in it (found through the length of LoadFile's result) shows "-" instead.
 *
 *   cc checksum_zip.c $(pkg-config --cflags --libs vondrel) -o checksum_zip
 *   ./checksum_zip <folder> <archive.zip>
 */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <vondrel.h>

static int by_name(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <folder> <archive.zip>\n", argv[0]);
    return 2;
  }
  DIR* dir = opendir(argv[1]);
  if (!dir) {
    perror(argv[1]);
    return 1;
  }
  char* names[1024];
  size_t count = 0;
  struct dirent* entry;
  while ((entry = readdir(dir)) && count < 1024) {
    char path[4096];
    struct stat st;
    snprintf(path, sizeof path, "%s/%s", argv[1], entry->d_name);
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) names[count++] = strdup(entry->d_name);
  }
  closedir(dir);
  qsort(names, count, sizeof names[0], by_name);

  if (MakePackedFile(argv[2], 0) != 0) {
    fprintf(stderr, "%s\n", GetLastErrorText());
    return 1;
  }
  int status = 0;
  for (size_t i = 0; i < count; ++i) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[1], names[i]);
    /* A text result lives until the next call: copy it before making another. */
    char crc[16];
    snprintf(crc, sizeof crc, "%s", CRC32FileName(path));
    const char* bytes = LoadFile(path);
    int is_text = memchr(bytes, '\0', vondrel_result_length()) == NULL;
    printf("%-12s %-32s  %s\n", crc, is_text ? MD5(bytes) : "-", names[i]);
    if (AddPackedFile(path, names[i], 0) != 0) {
      fprintf(stderr, "%s\n", GetLastErrorText());
      status = 1;
    }
    free(names[i]);
  }
  if (ClosePackedFile(0) != 0) {
    fprintf(stderr, "%s\n", GetLastErrorText());
    status = 1;
  }
  printf("%zu files packed into %s\n", count, argv[2]);
  return status;
}

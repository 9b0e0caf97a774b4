// SPDX-License-Identifier: MIT
// Growing an archive found on disk: whatever the bytes, opening them either gives a reason or
// an archive that takes one more entry, and the grown archive opens again with that entry
// counted.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "archive/growing_zip.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

// The archive and the added file live in memory-backed files of this process's own.
std::string scratch(const char* what) {
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/vondrel-growing-zip-fuzz-" + std::to_string(getpid()) + what;
}

void write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string archive = scratch(".zip");
  static const std::string source = scratch(".txt");
  const std::string_view bytes = fuzz::as_text(data, size);
  write(archive, bytes);
  write(source, bytes.substr(0, 300));

  archive::GrowingZip zip(archive);
  if (zip.open_existing()) return 0;
  const uint64_t before = zip.entries();
  const archive::Failure added = zip.add(source, "vondrel-fuzz/added.txt", {});
  require(!zip.close(), "an archive opened and grown closes");
  if (added) return 0;  // the name was taken, say

  archive::GrowingZip again(archive);
  require(!again.open_existing(), "a grown archive opens again");
  require(again.entries() == before + 1, "it holds one entry more");
  require(again.add(source, "vondrel-fuzz/added.txt", {}).has_value(),
          "the added name is known to the next opening");
  again.close();
  return 0;
}

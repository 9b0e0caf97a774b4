// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "archive/packed_files.h"
#include "vondrel.h"

using namespace vondrel;

// Forwards the packed-file calls to the archive family through value_call, which hands slot on
// unchanged and turns a thrown exception into 0.
VONDREL_API int32_t MakePackedFile(const char* path, int32_t slot) {
  return abi::value_call(archive::make_packed_file, path, slot);
}
VONDREL_API int32_t AddPackedFile(const char* file, const char* entry_name, int32_t slot) {
  return abi::value_call(archive::add_packed_file, file, entry_name, slot);
}
VONDREL_API int32_t ClosePackedFile(int32_t slot) {
  return abi::value_call(archive::close_packed_file, slot);
}

// Must stand before the include, whose text sees only the macros defined above it.
#define VONDREL_SECOND_NAMES_OF_archive ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"

// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "files/file_content.h"
#include "files/file_operations.h"
#include "files/file_queries.h"
#include "vondrel.h"

using namespace vondrel;

// Exports the files family: queries about paths, whole-file reading and writing, and operations on
// files and directories. Numbers come through value_call, which gives 0 if the family throws;
// texts come through text_call, which then gives the empty text. Both clear the thread's failure
// reason at the start, so a caller reads GetLastErrorText before its next export call.
VONDREL_API int32_t FileExists(const char* path) {
  return abi::value_call(files::file_exists, path);
}
// A double holds whole numbers exactly up to 2^53, so a size of 3,000,000,000 fits here although
// it is beyond the int32_t maximum of 2,147,483,647.
VONDREL_API double GetFileSize(const char* path) { return abi::value_call(files::file_size, path); }
VONDREL_API int32_t GetFileAttribute(const char* path) {
  return abi::value_call(files::file_attribute, path);
}
VONDREL_API const char* GetFilesDate(const char* path, int32_t which) {
  return abi::text_call(files::files_date, path, which);
}
VONDREL_API const char* GetFileExtension(const char* path) {
  return abi::text_call(files::file_extension, path);
}
VONDREL_API const char* ExtractFileName(const char* path) {
  return abi::text_call(files::extract_file_name, path);
}
// Runs the same family function as ExtractFileName, so both give the same text for the same
// argument.
VONDREL_API const char* GetAppsPath(const char* name) {
  return abi::text_call(files::extract_file_name, name);
}
VONDREL_API const char* GetCurDir(void) { return abi::text_call(files::current_dir); }
VONDREL_API const char* GetTempDir(void) { return abi::text_call(files::temp_dir); }
VONDREL_API const char* HomeDirectory(void) { return abi::text_call(files::home_directory); }
VONDREL_API double FreeSize(const char* path) { return abi::value_call(files::free_size, path); }

// The content comes back without a length, so a caller that treats it as C text sees it only up to
// the first zero byte.
VONDREL_API const char* LoadFile(const char* path) {
  return abi::text_call(files::load_file, path);
}
// SaveFile(target, LoadFile(source)) needs no copy in between: the text is read from the result
// area, which value_call does not rewind.
VONDREL_API int32_t SaveFile(const char* path, const char* text) {
  return abi::value_call(files::save_file, path, text);
}
VONDREL_API int32_t CountLines(const char* path, const char* separator) {
  return abi::value_call(files::count_lines, path, separator);
}
VONDREL_API int32_t MakeDirectory(const char* path) {
  return abi::value_call(files::make_directory, path);
}
VONDREL_API int32_t RemoveDirectory(const char* path, const char* pattern) {
  return abi::value_call(files::remove_directory, path, pattern);
}
VONDREL_API int32_t RemoveFile(const char* path) {
  return abi::value_call(files::remove_file, path);
}
// The name is exported with C linkage, so its spelling, lower-case f included, is what callers
// link against.
VONDREL_API int32_t Movefile(const char* source, const char* target) {
  return abi::value_call(files::move_file, source, target);
}
VONDREL_API int32_t NameFile(const char* source, const char* target) {
  return abi::value_call(files::name_file, source, target);
}

#define VONDREL_SECOND_NAMES_OF_files ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"

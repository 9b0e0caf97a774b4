// SPDX-License-Identifier: MIT
// The scans of tool output and paths: a device report gives a serial entry taken from it, and a
// path gives a folder part that is a prefix of it ending at a separator.
#include <string>

#include "base/text/path_part.h"
#include "fuzz_support.h"
#include "process/process_commands.h"

using namespace vondrel;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);

  Output serial;
  process::usb_serial_of(bytes, serial);
  const std::string_view s = serial.view();
  if (!s.empty()) {
    require(s.starts_with("Serial Number:"), "the entry begins with its marker");
    require(bytes.find(s) != std::string_view::npos, "the entry is a part of the report");
    require(s.back() != ' ', "the entry has no trailing space");
  }

  const std::string_view folder = files::folder_part(bytes);
  if (!folder.empty()) {
    const std::string_view path = bytes.starts_with('"') ? bytes.substr(1) : bytes;
    require(path.starts_with(folder), "the folder is the path's beginning");
    require(folder.back() == '/' || folder.back() == '\\', "the folder ends at a separator");
    require(folder.find('|') == std::string_view::npos, "the folder ends before a bar");
  }
  return 0;
}

// SPDX-License-Identifier: MIT
// The names entries are stored under, made so that no reader can be led outside the folder it
// extracts into, made to overwrite a file with a folder, or made to list a name that is not there.
#pragma once

#include <string>
#include <string_view>

#include "archive/growing_zip.h"

namespace vondrel::archive {

// Stores `name` (UTF-8) as a ZIP entry name: "\" becomes "/", and a leading drive prefix ("C:")
// and leading "/" are removed. Refused, with the reason (and `stored` left unspecified): a name
// with a Windows device or long-path prefix ("\\?\", "\\.\"), a name that is then empty, ends in
// "/", has an empty ("a//b"), "." or ".." part or a part that begins like a drive ("C:"), holds a
// control byte (below 0x20, or 0x7F), or is longer than a ZIP record can hold.
Failure entry_name_for(std::string_view name, std::string& stored);

}  // namespace vondrel::archive

// The names entries are stored under, made so that no reader can be led outside the folder it
// extracts into or made to overwrite a file with a folder.
#pragma once

#include <string>
#include <string_view>

namespace vondrel::archive {

// Stores `name` (UTF-8) as a ZIP entry name: "\" becomes "/", and a leading drive prefix ("C:")
// and leading "/" are removed. A name that is then empty, ends in "/", has an empty part
// ("a//b") or a ".." part, or is longer than a ZIP record can hold is refused: the result is
// the reason and `stored` is left unspecified. An empty result means `stored` holds the name.
std::string_view entry_name_for(std::string_view name, std::string& stored);

}  // namespace vondrel::archive

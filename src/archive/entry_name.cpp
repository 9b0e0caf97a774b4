#include "archive/entry_name.h"

#include <algorithm>

#include "base/ascii.h"

namespace vondrel::archive {

std::string_view entry_name_for(std::string_view name, std::string& stored) {
  stored.assign(name);
  std::replace(stored.begin(), stored.end(), '\\', '/');
  std::size_t start = 0;
  bool letter = !stored.empty() && text::is_ascii_letter(stored[0]);
  if (letter && stored.size() >= 2 && stored[1] == ':') start = 2;
  while (start < stored.size() && stored[start] == '/') ++start;
  stored.erase(0, start);

  if (stored.empty()) return "entry name is empty";
  if (stored.back() == '/') return "entry name ends in '/'";
  // Names are the length field's 16 bits at most.
  if (stored.size() > 0xFFFF) return "entry name is longer than 65535 bytes";
  for (std::size_t part = 0; part <= stored.size();) {
    std::size_t end = std::min(stored.find('/', part), stored.size());
    std::string_view piece(stored.data() + part, end - part);
    if (piece.empty()) return "entry name has an empty part";
    if (piece == "..") return "entry name has a '..' part";
    part = end + 1;
  }
  return {};
}

}  // namespace vondrel::archive

// SPDX-License-Identifier: MIT
// Names of the machine and the user, processors and memory.
#include <algorithm>

#include "base/call/last_error.h"
#include "base/text/text_primitives.h"
#include "platform/system_info.h"
#include "system/system_queries.h"

namespace vondrel::system {

void computer_name(Output& out) { out.append(platform::host_name()); }

void user_name(Output& out) {
  std::string name = platform::effective_user_name();
  if (name.empty()) base::fail("GetUserName", "the user has no account entry", ENOENT);
  out.append(name);
}

// The result stays within 1 to 32: a count of zero or below becomes 1, and 64 processors give 32.
int32_t cpu_count() {
  int n = platform::online_processors();
  if (n <= 0) return 1;
  return std::min(n, 32);
}

void memory(int32_t which, Output& out) {
  uint64_t figure = 0;
  bool known = true;
  switch (which) {
    case 1:
    case 2:
    case 5:
    case 6:
      if (auto ram = platform::ram_figures()) {
        if (which == 1) figure = ram->total;
        if (which == 2) figure = ram->available;
        if (which == 5) figure = ram->total + ram->swap_total;
        if (which == 6) figure = ram->available + ram->swap_free;
      } else {
        known = false;
      }
      break;
    case 3:
    case 4:
      if (auto space = platform::address_space())
        figure = which == 3 ? space->total : space->total - std::min(space->total, space->mapped);
      else
        known = false;
      break;
    case 7:
      figure = platform::page_size();
      break;
    default:
      base::fail("GetMemory", "no figure has that number (1 to 7)", EINVAL);
      break;
  }
  if (!known) base::fail("GetMemory", "/proc/meminfo or /proc/self/status could not be read");
  text::decimal(static_cast<int64_t>(figure), out);
}

void list_printers(Output&) {}

}  // namespace vondrel::system

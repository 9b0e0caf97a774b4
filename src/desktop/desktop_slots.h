// SPDX-License-Identifier: MIT
// The desktop table's slots, made from the monitors a desktop backend lists: the core's desktop
// table and the X11 capture's size both come from here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/desktop/desktop_backend.h"

namespace vondrel::desktop {

struct DesktopRecord {
  int32_t width;
  int32_t height;
  int32_t depth;
};

// Orders monitors into desktop slots: the first one marked primary goes first; when none is,
// the first at (0, 0) does, and failing that the first of all. The others keep their order.
inline std::vector<DesktopRecord> desktop_slots(std::span<const MonitorRecord> monitors) {
  if (monitors.empty()) return {};
  auto first = std::find_if(monitors.begin(), monitors.end(), [](auto& m) { return m.primary; });
  if (first == monitors.end())
    first = std::find_if(monitors.begin(), monitors.end(),
                         [](auto& m) { return m.x == 0 && m.y == 0; });
  if (first == monitors.end()) first = monitors.begin();
  std::vector<DesktopRecord> slots;
  slots.reserve(monitors.size());
  auto record = [](const MonitorRecord& m) { return DesktopRecord{m.width, m.height, m.depth}; };
  slots.push_back(record(*first));
  for (auto it = monitors.begin(); it != monitors.end(); ++it)
    if (it != first) slots.push_back(record(*it));
  return slots;
}

}  // namespace vondrel::desktop

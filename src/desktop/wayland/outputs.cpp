// SPDX-License-Identifier: MIT
// The desktop on a Wayland compositor: the bounding box of the outputs' logical rectangles, and
// its capture.
#include <algorithm>
#include <limits>

#include "desktop/wayland/wayland_module.h"

namespace vondrel::desktop::wayland {

// Needs the outputs loaded beforehand. Outputs of 1920x1080 at (-1920, 0) and 2560x1440 at (0, 0)
// give x -1920, y 0, width 4480 and height 1440.
Box bounding_box(const Connection& wayland) {
  if (wayland.outputs().empty()) return {};
  int64_t left = std::numeric_limits<int64_t>::max(), top = left;
  int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
  for (const auto& o : wayland.outputs()) {
    left = std::min<int64_t>(left, o->logical_x);
    top = std::min<int64_t>(top, o->logical_y);
    // Summed in 64 bits, since position plus size can exceed int32_t.
    right = std::max<int64_t>(right, int64_t{o->logical_x} + o->logical_width);
    bottom = std::max<int64_t>(bottom, int64_t{o->logical_y} + o->logical_height);
  }
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  // The origin always fits int32_t, but the distance between far-apart outputs may not, and the
  // casts below would then change it.
  if (right - left > kLargest || bottom - top > kLargest) return {};
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
          static_cast<int32_t>(bottom - top)};
}

int32_t describe_desktop(MonitorRecord* desktop, std::string& why) {
  Connection wayland;
  if (!wayland.ok()) {
    why = wayland.failure();
    return kBackendUnavailable;
  }
  if (!wayland.load_outputs()) {
    why = "the compositor did not answer";
    return kBackendFailed;
  }
  Box bounds = bounding_box(wayland);
  if (bounds.width <= 0 || bounds.height <= 0) {
    why = "the compositor shows no output";
    return kBackendFailed;
  }
  // Every compositor offers opaque 32-bit buffers (wl_shm's two required formats), so a desktop
  // without a capture protocol counts as 24 bits deep.
  int32_t depth = capture_depth(wayland);
  *desktop = {0, 0, bounds.width, bounds.height, depth > 0 ? depth : 24, true};
  return kBackendDone;
}

int32_t capture_desktop(const ImageTarget* target, std::string& why) {
  Connection wayland;
  if (!wayland.ok()) {
    why = wayland.failure();
    return kBackendUnavailable;
  }
  if (!wayland.load_outputs()) {
    why = "the compositor did not answer";
    return kBackendFailed;
  }
  return capture_with_screencopy(wayland, target, why);
}

}  // namespace vondrel::desktop::wayland
